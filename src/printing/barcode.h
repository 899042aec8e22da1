#pragma once
// Bar codes on printed documents: Code 128 (code set B) for a document number, so that a scanner
// at the till reads a receipt's number back. Document numbers of local drafts hold "本地", which a
// bar code cannot carry: it is printed as "L" and read back as "本地".
#include <string>
#include <vector>

namespace vanta::printing {

// The text a document number is printed as in a bar code (SO-261216-本地-001 -> SO-261216-L-001).
std::string barcodeText(const std::string& number);
// The document number a scanner or a cashier gave: blanks around it dropped, the bar code form of
// a local number turned back into the number.
std::string numberFromBarcode(const std::string& scanned);

// The Code 128 symbol of text (printable ASCII only; anything else throws vanta::Error): the
// widths, in modules, of its bars and spaces in turn, starting with a bar: start code B, the
// characters, the check character, the stop code and its final bar. No quiet zones.
std::vector<int> code128Widths(const std::string& text);

} // namespace vanta::printing
