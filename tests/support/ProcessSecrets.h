#pragma once
// A secret store of the test process alone: the session token has one keychain account for
// the whole machine, and the tests of several processes run side by side.

#include "TazuRezar/Store/Secrets.h"

#include <QMap>
#include <QString>

class ProcessSecrets final : public Secrets::Backend {
public:
    QMap<QString, QString> items;
    Secrets::ReadResult read(const QString &account) override
    {
        if (!items.contains(account))
            return {Secrets::ReadResult::noItem, {}, {}};
        return {Secrets::ReadResult::value, items.value(account), {}};
    }
    Outcome write(const QString &account, const QString &value) override
    {
        items.insert(account, value);
        return {};
    }
    Outcome remove(const QString &account) override
    {
        items.remove(account);
        return {};
    }
};
