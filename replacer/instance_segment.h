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
SegmentRole openInstanceSegment(QSharedMemory& memory);

// The bytes a pending message from `sender` puts at the start of the segment.
QByteArray instanceMessageBytes(const QString& message, qint64 sender);

// Writes a pending message from `sender`. False when the segment is not attached.
bool postInstanceMessage(QSharedMemory& memory, const QString& message, qint64 sender);

// Takes the pending message of another sender and marks the segment idle, in one locked
// section; a message of `reader` itself stays pending. Empty when there is none.
QString takeInstanceMessage(QSharedMemory& memory, qint64 reader);
