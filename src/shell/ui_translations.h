#pragma once
// Qt's own Chinese translations (standard buttons 是/否/确定/取消, file and print dialogs), loaded
// once at start from Qt's translations folder.
class QCoreApplication;

namespace vanta {

// Returns false when the translation file is not installed (the buttons then stay in English).
bool installChineseTranslations(QCoreApplication& app);

} // namespace vanta
