#pragma once
// The replacers' single-instance segment seen from a test, without taking part in Qt's key-file
// protocol. Qt's System V backend keys the segment and its lock (a semaphore set) with ftok(file,
// 'Q') on two empty files in the temporary folder of the process ($TMPDIR, made canonical):
// qipc_sharedmemory_<name> and qipc_systemsem_<name>, where <name> is "pellowen" followed by the
// SHA-1 of it in hex. A QSharedMemory that attaches makes the semaphore's file and set when they
// are missing and removes both again when it goes: a test that looked through a QSharedMemory of
// its own could remove the key file under a replacer that had just found it, whose ftok then fails
// and which runs without its guard. These helpers only read the key files; the one that removes
// things is for a folder whose replacers have all ended.
//
// A replacer killed with SIGKILL leaves the segment, the semaphore set and both key files (only a
// process that ends normally removes what it made), and the kernel keeps the segment and the set
// until someone removes them: RemoveInstanceLeftovers does, for the tests that kill replacers.
#include "replacer/instance_segment.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace tvtest {

enum class InstanceObject { Segment, Lock };

// The key file Qt makes for the segment or its lock of replacers whose TMPDIR is `tmpdir`.
// Empty when that folder does not exist.
inline QString InstanceKeyFile(const QString& tmpdir, InstanceObject object)
{
    const QString folder = QDir(tmpdir).canonicalPath();
    if (folder.isEmpty())
        return QString();
    const QByteArray name = "pellowen" + QCryptographicHash::hash("pellowen", QCryptographicHash::Sha1).toHex();
    const char* prefix = object == InstanceObject::Segment ? "/qipc_sharedmemory_" : "/qipc_systemsem_";
    return folder + prefix + QString::fromLatin1(name);
}

// The System V key of the object; -1 while its key file is missing.
inline key_t InstanceKey(const QString& tmpdir, InstanceObject object)
{
    return ::ftok(QFile::encodeName(InstanceKeyFile(tmpdir, object)).constData(), 'Q');
}

// The id of the segment, or of its semaphore set; -1 when there is none (nothing is made).
inline int InstanceObjectId(const QString& tmpdir, InstanceObject object)
{
    const key_t key = InstanceKey(tmpdir, object);
    if (key == -1)
        return -1;
    return object == InstanceObject::Segment ? ::shmget(key, 0, 0) : ::semget(key, 0, 0);
}

// The state byte of the segment ('0' idle, '1' a message pending); 0 when there is no segment.
// Read through a read-only attachment, without the lock: one byte is read whole.
inline char InstanceSegmentState(const QString& tmpdir)
{
    const int id = InstanceObjectId(tmpdir, InstanceObject::Segment);
    if (id < 0)
        return 0;
    void* memory = ::shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1))
        return 0;
    const char state = *static_cast<const volatile char*>(memory);
    ::shmdt(memory);
    return state;
}

// Leaves the message "kill" from `sender` in the segment, as a newer replacer does, under the
// segment's lock (the semaphore set's, as Qt takes it). False when there is no segment.
inline bool PostInstanceKill(const QString& tmpdir, qint64 sender)
{
    const int id = InstanceObjectId(tmpdir, InstanceObject::Segment);
    char* memory = id < 0 ? nullptr : static_cast<char*>(::shmat(id, nullptr, 0));
    if (memory == nullptr || memory == reinterpret_cast<char*>(-1))
        return false;
    shmid_ds status{};
    ::shmctl(id, IPC_STAT, &status);
    const QByteArray bytes = instanceMessageBytes("kill", sender);
    const int lock = InstanceObjectId(tmpdir, InstanceObject::Lock);
    sembuf take{0, -1, SEM_UNDO};
    const timespec bound{5, 0};
    const bool locked = lock >= 0 && ::semtimedop(lock, &take, 1, &bound) == 0;
    std::memcpy(memory, bytes.constData(), std::min<size_t>(static_cast<size_t>(bytes.size()), status.shm_segsz));
    if (locked) {
        sembuf give{0, 1, SEM_UNDO};
        ::semop(lock, &give, 1);
    }
    ::shmdt(memory);
    return true;
}

// Removes what replacers whose TMPDIR is `tmpdir` left of their guard: the segment (unless a
// process is attached to it), the semaphore set and both key files. Only once every replacer of
// that folder has ended: a running one would lose its lock.
inline void RemoveInstanceLeftovers(const QString& tmpdir)
{
    const int segment = InstanceObjectId(tmpdir, InstanceObject::Segment);
    shmid_ds status{};
    if (segment >= 0 && ::shmctl(segment, IPC_STAT, &status) == 0 && status.shm_nattch == 0)
        ::shmctl(segment, IPC_RMID, nullptr);
    const int lock = InstanceObjectId(tmpdir, InstanceObject::Lock);
    if (lock >= 0)
        ::semctl(lock, 0, IPC_RMID);
    for (const InstanceObject object : {InstanceObject::Segment, InstanceObject::Lock})
        QFile::remove(InstanceKeyFile(tmpdir, object));
}

} // namespace tvtest
