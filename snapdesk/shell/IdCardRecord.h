#pragma once

#include "platform/idcardapi/idcardapi.h"

#include <QString>

#include <array>

namespace snapdesk {

// The nine texts of a card as the main window keeps them: name, identity
// number, sex, nation, birth date, address, issuing authority, valid from,
// valid until. Each is read from its field of the reader's record up to its
// terminating zero, never past the field's own width, and decoded from GBK
// (bytes that are no GBK become U+FFFD). Plain function; any thread.
std::array<QString, 9> cardFields(const SynCardRecord& record);

// Whether the identity number of a card passes the resident identity number
// check; a number with any character outside ASCII fails.
bool cardNumberValid(const QString& number);

} // namespace snapdesk
