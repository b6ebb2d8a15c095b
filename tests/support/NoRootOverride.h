#pragma once

#include <QString>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Lets permission bits stop this process, root or not, while it lives: the
// capabilities that pass over them leave this thread's effective set, and
// threads started meanwhile (a listing's worker) start without them.
// Lowering one's own effective set needs no privilege, and they come back
// from the permitted set at the end.
class NoRootOverride
{
public:
    NoRootOverride()
    {
#ifdef Q_OS_LINUX
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        const unsigned mask =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        lowered[0].effective &= ~mask;
        m_active = syscall(SYS_capset, &m_header, lowered) == 0;
#endif
    }

    ~NoRootOverride()
    {
#ifdef Q_OS_LINUX
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
#endif
    }

    NoRootOverride(const NoRootOverride&) = delete;
    NoRootOverride& operator=(const NoRootOverride&) = delete;

    // Why permission bits still cannot be relied on here; empty when they can.
    QString unavailable() const
    {
#ifdef Q_OS_LINUX
        return m_active ? QString() : QStringLiteral("the capabilities could not be lowered");
#else
        return QStringLiteral("permission bits are tried on Linux only");
#endif
    }

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
#endif
    bool m_active = false;
};
