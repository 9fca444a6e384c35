#pragma once

#include "common/transfer/TransferProtocol.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace photorelay {

// Outcome of one database operation: the status to answer and the person's
// name as far as it was read.
struct OperationResult
{
    common::transfer::TransferStatus status = common::transfer::TransferStatus::tsFailed;
    QString name;
};

// The listener's work on the social-insurance database, which the data-link
// file names: store, remove and look up a person's photo. Each operation opens
// its own connection on the calling thread (a Qt connection belongs to the
// thread that opened it), runs its
// statements in one transaction (so a failure leaves no half-stored photo) and
// closes the connection again. Values are always bound parameters. The
// listener calls it under its lock; it holds no state between operations.
class PhotoStore
{
public:
    explicit PhotoStore(QString udlPath);

    // Stores the bytes of the file at photoPath as the person's photo and marks
    // the photo as taken.
    OperationResult StorePhoto(const QString& photoPath, const QString& key);

    // Clears the person's stored photo and marks it as removed.
    OperationResult DeletePhoto(const QString& key);

    // Looks the person up by identity number.
    OperationResult FindPerson(const QString& key);

private:
    using Operation = std::function<common::transfer::TransferStatus(QSqlDatabase&, OperationResult&)>;
    OperationResult run(const QString& key, const Operation& operation);

    QString m_udlPath;
};

} // namespace photorelay
