// The segment between replacer instances: roles, messages and who may take them.
#include "replacer/instance_segment.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh UUID key, so suites running at the same time never share a segment.
QString uniqueKey() { return "tvtest-" + QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(InstanceSegment, FirstCreatesLaterAttachAndTheLastOneRemovesIt)
{
    const QString key = uniqueKey();
    {
        QSharedMemory first(key), second(key);
        EXPECT_EQ(openInstanceSegment(first), SegmentRole::Created);
        EXPECT_GE(first.size(), kInstanceSegmentSize);
        EXPECT_EQ(openInstanceSegment(second), SegmentRole::Attached);
        // A newly created segment starts idle: its state byte is '0', seen here through the handle
        // that attached.
        EXPECT_EQ(static_cast<const char*>(second.constData())[0], '0');
    }
    // Both handles went out of scope above, so the segment is gone and this handle creates a new
    // one instead of attaching.
    QSharedMemory again(key);
    EXPECT_EQ(openInstanceSegment(again), SegmentRole::Created);
}

TEST(InstanceSegment, AMessageIsTakenOnceAndNeverByItsSender)
{
    const QString key = uniqueKey();
    QSharedMemory first(key), second(key);
    ASSERT_EQ(openInstanceSegment(first), SegmentRole::Created);
    ASSERT_EQ(openInstanceSegment(second), SegmentRole::Attached);

    EXPECT_EQ(takeInstanceMessage(first, 100), "");
    ASSERT_TRUE(postInstanceMessage(second, "kill", 200));
    // Posting sets the state byte to '1', which the other handle sees through its own mapping.
    EXPECT_EQ(static_cast<const char*>(first.constData())[0], '1');
    // The pending message carries sender 200, so a take by 200 skips it and leaves it for the
    // other handle.
    EXPECT_EQ(takeInstanceMessage(second, 200), "") << "the sender's own message";
    EXPECT_EQ(takeInstanceMessage(first, 100), "kill");
    EXPECT_EQ(takeInstanceMessage(first, 100), "");
    EXPECT_EQ(takeInstanceMessage(second, 200), "");

    // A shorter message after a longer one reads only its own bytes.
    ASSERT_TRUE(postInstanceMessage(first, "a longer message", 100));
    ASSERT_TRUE(postInstanceMessage(first, "kill", 100));
    EXPECT_EQ(takeInstanceMessage(second, 200), "kill");
}

TEST(InstanceSegment, AMessageLongerThanTheSegmentIsCut)
{
    const QString key = uniqueKey();
    QSharedMemory first(key), second(key);
    ASSERT_EQ(openInstanceSegment(first), SegmentRole::Created);
    ASSERT_EQ(openInstanceSegment(second), SegmentRole::Attached);
    ASSERT_TRUE(postInstanceMessage(second, QString(2 * kInstanceSegmentSize, 'x'), 200));
    EXPECT_EQ(takeInstanceMessage(first, 100), QString(first.size() - 1, 'x'));
}

TEST(InstanceSegment, NothingIsSentWithoutASegment)
{
    // This handle never called openInstanceSegment, so it has no segment to post to or take from.
    QSharedMemory detached(uniqueKey());
    EXPECT_FALSE(postInstanceMessage(detached, "kill", 1));
    EXPECT_EQ(takeInstanceMessage(detached, 1), "");
}

} // namespace
