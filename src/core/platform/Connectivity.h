#pragma once
#include <QString>

#include <optional>

/// The system's connected-state query: whether the machine has a way to the
/// internet right now, without sending anything.
class IConnectivity {
public:
    virtual ~IConnectivity() = default;
    /// No value when the system cannot answer.
    virtual std::optional<bool> query() const = 0;
    /// The answer the program acts on: connected when the system cannot tell.
    bool isConnected() const { return query().value_or(true); }
};

/// Linux form: connected when a network interface that is up carries a
/// default route (IPv4 or IPv6), read from /proc and /sys.
class LinuxConnectivity : public IConnectivity {
public:
    /// `root` replaces "/" in front of /proc and /sys (tests point it at a fixture).
    explicit LinuxConnectivity(QString root = QStringLiteral("/"));
    std::optional<bool> query() const override;

private:
    QString m_root;
};
