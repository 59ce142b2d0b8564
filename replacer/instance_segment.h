#pragma once
// The segment through which replacer instances talk: a newly started replacer asks a running
// one to quit ("kill") before it installs the update itself.
//
// Layout (kInstanceSegmentSize bytes):
//   [0]      state: '0' idle, any other byte a pending message (writers put '1')
//   [1...]   the message, UTF-8, ending at the first zero byte
//   then     the sending process's id in decimal, ending at a zero byte
// The sender's id lets every instance poll the segment without consuming its own message.
// Every access holds the segment's lock (QSharedMemory's lock works across processes).
//
// Qt keys the segment and its lock with ftok on two files of the temporary folder, which the
// instances make and remove as they come and go; a start that meets such a change at the wrong
// moment (a key file removed between the moment it is found and the moment it is read, a
// segment whose last holder has just ended) fails for that moment only, and tries again.
#include <QByteArray>
#include <QSharedMemory>
#include <QString>

constexpr int kInstanceSegmentSize = 4096;

enum class SegmentRole {
    Created,  // this instance made the segment: no other instance runs
    Attached, // another live instance holds the segment
    None,     // no segment could be made
};

// Drops a segment that no live instance holds any more (left by a replacer that was killed,
// possibly with a message still pending), then creates the segment or attaches to the live one.
// A failure that another instance's start or end causes (a key error, a segment gone) is tried
// again a few times; None leaves the last failure in `memory` (error(), errorString()).
SegmentRole openInstanceSegment(QSharedMemory& memory);

// The bytes a pending message from `sender` puts at the start of the segment.
QByteArray instanceMessageBytes(const QString& message, qint64 sender);

// Writes a pending message from `sender`. False when the segment is not attached.
bool postInstanceMessage(QSharedMemory& memory, const QString& message, qint64 sender);

// Takes the pending message of another sender and marks the segment idle, in one locked
// section; a message of `reader` itself stays pending. Empty when there is none.
QString takeInstanceMessage(QSharedMemory& memory, qint64 reader);
