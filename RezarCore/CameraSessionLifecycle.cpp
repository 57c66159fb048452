/*
 * Admits one operation at a time by storing its token, and recognises a later caller by comparing
 * its token with the stored one.
 */
#include "RezarCore/CameraSessionLifecycle.h"

QString CameraSessionLifecycle::rawValue(Operation operation)
{
    // The enum value is the index, so operationRawValues must keep the order of Operation.
    return QString::fromLatin1(operationRawValues[std::size_t(operation)]);
}

std::optional<CameraSessionLifecycle::Operation> CameraSessionLifecycle::operationFromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < operationRawValues.size(); ++i)
        if (raw == QLatin1String(operationRawValues[i]))
            return Operation(i);
    return std::nullopt;
}

CameraSessionLifecycle::CameraSessionLifecycle() : m_generation(QUuid::createUuid()) {}

std::optional<CameraSessionLifecycle::Operation> CameraSessionLifecycle::operation() const
{
    if (!m_active)
        return std::nullopt;
    return m_active->operation;
}

std::optional<CameraSessionLifecycle::Token> CameraSessionLifecycle::begin(Operation operation)
{
    if (m_active)
        return std::nullopt;
    const Token token{m_generation, QUuid::createUuid()};
    m_active = Active{token, operation};
    return token;
}

bool CameraSessionLifecycle::isCurrent(const Token &token) const
{
    return token.generation == m_generation && m_active && m_active->token == token;
}

bool CameraSessionLifecycle::finish(const Token &token)
{
    // A late finish from an ended operation must not clear the one now running.
    if (!isCurrent(token))
        return false;
    m_active.reset();
    return true;
}

void CameraSessionLifecycle::invalidate()
{
    // The running operation is dropped without its finish, so begin can succeed at once, with a
    // token of the new generation.
    m_generation = QUuid::createUuid();
    m_active.reset();
}
