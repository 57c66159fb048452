#pragma once
// The Sony link serves one command sequence at a time. The camera controller keeps one
// lifecycle: `begin` admits one operation and hands it a token; `invalidate` (the link was
// torn down) starts a new generation, so every token handed out before is stale for good.
// Plain value; the controller touches it on the GUI thread only.

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

class CameraSessionLifecycle {
public:
    enum class Operation { scan, connect, recover, settings, capture };
    static constexpr std::array operationRawValues{"scan", "connect", "recover", "settings", "capture"};
    static QString rawValue(Operation operation);
    static std::optional<Operation> operationFromRawValue(const QString &raw);

    struct Token {
        QUuid generation;
        QUuid id;
        friend bool operator==(const Token &, const Token &) = default;
    };

    CameraSessionLifecycle();

    QUuid generation() const { return m_generation; }
    std::optional<Operation> operation() const;

    // None while any operation holds the link.
    std::optional<Token> begin(Operation operation);
    bool isCurrent(const Token &token) const;
    // Clears the active operation when the token is current; says whether it was.
    bool finish(const Token &token);
    void invalidate();

private:
    struct Active {
        Token token;
        Operation operation;
    };
    QUuid m_generation;
    std::optional<Active> m_active;
};
