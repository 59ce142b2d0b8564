#include "replacer/instance_segment.h"

#include "platform/updater/install_journal.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

const char kIdle = '0';
const char kPending = '1';
// How often a start tries to make or join the segment, and the pause between two tries: the
// failures tried again last as long as another instance takes to make or remove a key file.
const int kOpenAttempts = 5;
const unsigned long kRetryPauseMs = 20;

class SegmentLock {
public:
    explicit SegmentLock(QSharedMemory& memory) : memory_(memory), locked_(memory.lock()) { }
    ~SegmentLock()
    {
        if (locked_)
            memory_.unlock();
    }
    SegmentLock(const SegmentLock&) = delete;
    SegmentLock& operator=(const SegmentLock&) = delete;

    bool locked() const { return locked_; }

private:
    QSharedMemory& memory_;
    bool locked_;
};

// The zero-terminated field starting at `offset` (the rest of the data when unterminated).
QByteArray fieldAt(const QByteArray& data, int offset)
{
    if (offset >= data.size())
        return QByteArray();
    const int end = data.indexOf('\0', offset);
    return data.mid(offset, end < 0 ? -1 : end - offset);
}

// A key file that another instance removed under this one (KeyError), or a segment that went
// with its last holder between "it exists" and the attach (NotFound).
bool isTransient(QSharedMemory::SharedMemoryError error)
{
    return error == QSharedMemory::KeyError || error == QSharedMemory::NotFound;
}

SegmentRole tryToOpen(QSharedMemory& memory)
{
    bool created = memory.create(kInstanceSegmentSize);
    if (!created && memory.error() == QSharedMemory::AlreadyExists) {
        // Left by a replacer that was killed? The last detach removes a segment that no live
        // instance holds; one that is held stays and is joined below.
        if (memory.attach())
            memory.detach();
        created = memory.create(kInstanceSegmentSize);
    }
    if (created) {
        const SegmentLock lock(memory);
        std::memset(memory.data(), 0, static_cast<size_t>(memory.size()));
        static_cast<char*>(memory.data())[0] = kIdle;
        return SegmentRole::Created;
    }
    if (memory.error() == QSharedMemory::AlreadyExists && memory.attach())
        return SegmentRole::Attached;
    return SegmentRole::None;
}

} // namespace

SegmentRole openInstanceSegment(QSharedMemory& memory)
{
    for (int attempt = 1;; ++attempt) {
        const SegmentRole role = tryToOpen(memory);
        if (role != SegmentRole::None || attempt == kOpenAttempts || !isTransient(memory.error()))
            return role;
        updater::TestCheckpoint("instance segment retry");
        QThread::msleep(kRetryPauseMs);
    }
}

QByteArray instanceMessageBytes(const QString& message, qint64 sender)
{
    QByteArray bytes(1, kPending);
    bytes += message.toUtf8();
    bytes += '\0';
    bytes += QByteArray::number(sender);
    bytes += '\0';
    return bytes;
}

bool postInstanceMessage(QSharedMemory& memory, const QString& message, qint64 sender)
{
    if (!memory.isAttached())
        return false;
    const QByteArray bytes = instanceMessageBytes(message, sender);
    const SegmentLock lock(memory);
    if (!lock.locked())
        return false;
    std::memcpy(memory.data(), bytes.constData(), static_cast<size_t>(std::min(bytes.size(), memory.size())));
    return true;
}

QString takeInstanceMessage(QSharedMemory& memory, qint64 reader)
{
    if (!memory.isAttached())
        return QString();
    const SegmentLock lock(memory);
    if (!lock.locked())
        return QString();
    const QByteArray data(static_cast<const char*>(memory.constData()), memory.size());
    if (data.isEmpty() || data.at(0) == kIdle)
        return QString();
    const QByteArray message = fieldAt(data, 1);
    const QByteArray sender = fieldAt(data, 1 + message.size() + 1);
    if (sender == QByteArray::number(reader))
        return QString();
    static_cast<char*>(memory.data())[0] = kIdle;
    return QString::fromUtf8(message);
}
