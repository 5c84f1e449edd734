// A half-closed pairing reply's delivery as the kernel reports it, with the peer's acknowledgement
// or reset landing between the looks.
#include <cerrno>
#include <gtest/gtest.h>

#include "LibraryCore/Sync/LANReplyDelivery.h"

namespace kavro {
namespace {

// The hub's socket after its FIN went out: one byte (the FIN) unacknowledged until the peer's
// answer, which lands after the given number of looks.
struct LandingAnswer {
    enum class Answer { acknowledgement, reset, none } answer;
    int afterLooks;
    int error = 0;
    bool closed = false;
    int unacknowledged = 1;
    int looks = 0;

    void look()
    {
        if (looks++ != afterLooks)
            return;
        if (answer == Answer::acknowledgement) {
            closed = true; // LAST_ACK to CLOSE
            unacknowledged = 0;
        } else if (answer == Answer::reset) {
            error = ECONNRESET;
            closed = true;
        }
    }
    LANSocketLooks looksAt()
    {
        return {
            [this] { look(); return std::exchange(error, 0); },
            [this] { look(); return closed; },
            [this] { look(); return unacknowledged; },
        };
    }
};

TEST(LANReplyDelivery, AnAnswerLandingBetweenTheLooksIsTakenForWhatItIs)
{
    using Answer = LandingAnswer::Answer;
    struct Case {
        Answer answer;
        int afterLooks;
        LANReplyDelivery expected;
    };
    // Three looks make a poll (error, state, queue); an answer after n looks lands between the
    // nth look and the next.
    const Case cases[] = {
        {Answer::acknowledgement, 0, LANReplyDelivery::delivered}, {Answer::acknowledgement, 1, LANReplyDelivery::delivered},
        {Answer::acknowledgement, 2, LANReplyDelivery::delivered}, {Answer::acknowledgement, 3, LANReplyDelivery::delivered},
        {Answer::reset, 0, LANReplyDelivery::lost},                {Answer::reset, 1, LANReplyDelivery::lost},
        {Answer::reset, 2, LANReplyDelivery::lost},                {Answer::reset, 3, LANReplyDelivery::lost},
        {Answer::none, 0, LANReplyDelivery::pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.answer) << " after " << c.afterLooks << " looks");
        LandingAnswer socket{c.answer, c.afterLooks};
        LANReplyDelivery seen = LANReplyDelivery::pending;
        for (int poll = 0; poll < 3 && seen == LANReplyDelivery::pending; ++poll)
            seen = replyDelivery(socket.looksAt());
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace
} // namespace kavro
