#pragma once
// Upload of local drafts: every draft not yet on the server gets a server number and goes up
// with its lines (and serial numbers) in one transaction; after the server's "0" the draft,
// its lines and its serials carry the server number and the draft is marked uploaded.
#include "documents/serverlink.h"

#include <functional>
#include <map>
#include <string>

namespace vanta::documents {

inline constexpr const char* kUploadQuestion = "是否要上传本地单据到服务器？";
// Report line after the count of drafts sent without a clear answer from the server.
inline constexpr const char* kUnconfirmedReport = " 条单据已发送但未收到服务器的确认，下次上传时先核对服务器。";
// Report line after the count of POS sales held and not paid, which stay local.
inline constexpr const char* kHeldReport = " 条挂单（未收款的POS销售）留在本地，收款后再上传。";

// Called after each draft: how many are done of how many awaited the upload.
using UploadProgress = std::function<void(int done, int total)>;

struct UploadResult {
    int goods = 0; // drafts of 进销草稿 uploaded
    int money = 0; // drafts of 收付草稿 uploaded
    int unconfirmed = 0; // sent without a clear answer: pending until the next attempt
    int held = 0;        // POS sales held and not paid: not sent, they stay local
    // The report: per family a line break and "成功上传 N 条<table>到服务器。".
    std::string report;
};

class DocumentUpload {
public:
    DocumentUpload(LocalOpener openLocal, ServerLink link);

    // Uploads both families, goods first, leaving POS sales held and not paid behind (counted in
// held and the report). A draft sent before without a clear answer is first
    // looked up on the server under its pending number: found, it is only marked; otherwise it
    // is sent again under that number. A failed request or a local error stops the upload
    // with a vanta::Error; drafts uploaded before stay uploaded. The caller checks the online
    // state and asks kUploadQuestion first.
    UploadResult run(const UploadProgress& progress = {});
    // The drafts the last run uploaded (also one that stopped with an error): draft number ->
    // server number, the number the draft carries now.
    const std::map<std::string, std::string>& uploaded() const { return uploaded_; }

private:
    UploadResult send(const UploadProgress& progress);

    LocalOpener openLocal_;
    ServerLink link_;
    std::map<std::string, std::string> uploaded_;
};

} // namespace vanta::documents
