/*
 * Stores the program folder and the message service; each openLocal call opens a new Ledo.db
 * connection with the current key.
 */
#include "app/tdm.h"

namespace vanta {

TDM::TDM(std::string programFolder, std::unique_ptr<MessageService> sm)
    : programFolder_(std::move(programFolder)), sm_(std::move(sm))
{
}

TDM::~TDM() = default;

db::Connection TDM::openLocal() const
{
    return db::Connection(localDbPath(), localDbKey_);
}

} // namespace vanta
