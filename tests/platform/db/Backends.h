#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace dbtest {

// One kind of source the db layer serves, set up for real in a private
// temporary folder: the test roster `roster` with the columns
//   id (auto-increment key), xm (name, 20), sfzh (identity number, 18),
//   xb (sex, 2), lrsj (entry time text, 20), photo (binary)
// and no rows.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Empty when the backend can run here, else why not (the test skips).
    virtual QString unavailable() const { return {}; }
    // Creates the empty roster and returns the connection string of the source.
    virtual QString createRoster(const QString& folder) = 0;
};

std::unique_ptr<Backend> makeBackend(const QString& name);

} // namespace dbtest
