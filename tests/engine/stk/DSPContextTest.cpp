/*
 * Exercises a context that holds the sample rate and broadcasts changes, its error routing, and
 * the error and frame-buffer types. The broadcast tests register recording clients, set a rate,
 * then compare one shared log with the expected calls, so a single comparison covers who was
 * called, in what order and with which rates. The error tests capture what goes to cerr and check
 * it together with whether an exception was thrown. The frame test resizes one buffer step by
 * step, each step relying on the contents left by the one before.
 */
#include <gtest/gtest.h>

#include "engine/stk/DSPClient.h"
#include "engine/stk/DSPContext.h"
#include "engine/stk/StkError.h"
#include "engine/stk/StkFrames.h"
#include "support/CerrCapture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Call
{
    int client;
    double newRate;
    double oldRate;
    // Exact comparison of doubles is fine here, because the rates are literals handed through
    // without arithmetic.
    bool operator== (const Call& o) const { return client == o.client && newRate == o.newRate && oldRate == o.oldRate; }
};

// GoogleTest uses this operator to print a mismatching log readably. It has to sit in the same
// namespace as Call for argument-dependent lookup to find it.
std::ostream& operator<< (std::ostream& os, const Call& c)
{
    return os << "{client " << c.client << ", " << c.newRate << ", " << c.oldRate << "}";
}

class RecordingClient : public stk::DSPClient
{
public:
    RecordingClient (stk::DSPContext* ctx, int idToUse, std::vector<Call>& logToUse)
        : stk::DSPClient (ctx), id (idToUse), log (logToUse) {}
    ~RecordingClient() override = default;

    void sampleRateChanged (double newRate, double oldRate) override { log.push_back ({ id, newRate, oldRate }); }

    int id;
    // Held by reference so that several clients append to one list, which preserves the order of
    // calls between them. The vector must outlive the client.
    std::vector<Call>& log;
};

class BroadcastTest : public ::testing::Test
{
protected:
    // Declaration order matters: the clients take the address of the context and a reference to
    // the log, so both are built before them and destroyed after them.
    std::vector<Call> log;
    stk::DSPContext context;
    // Construction alone does not subscribe a client; a test must call addSampleRateAlert for each
    // one that should be notified.
    RecordingClient a { &context, 1, log }, b { &context, 2, log }, c { &context, 3, log };
};
} // namespace

TEST_F (BroadcastTest, RejectedRatesChangeNothingAndCallNobody)
{
    context.addSampleRateAlert (&a);
    context.addSampleRateAlert (&b);

    // 44100 is rejected because it is already the current rate. NaN needs its own case because
    // each ordered comparison with it is false, so a test such as rate <= 0 would let it through.
    for (double rate : { 0.0, -1.0, -48000.0, 44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        context.setSampleRate (rate);
        EXPECT_EQ (context.sampleRate, 44100.0) << "rate " << rate;
    }

    EXPECT_TRUE (log.empty());
}

TEST_F (BroadcastTest, NewRateReachesEveryClientOnceInRegistrationOrder)
{
    context.addSampleRateAlert (&b);
    context.addSampleRateAlert (&a);
    context.addSampleRateAlert (&b); // duplicate: ignored

    context.setSampleRate (48000.0);
    EXPECT_EQ (context.sampleRate, 48000.0);
    EXPECT_EQ (log, (std::vector<Call> { { 2, 48000.0, 44100.0 }, { 1, 48000.0, 44100.0 } }));

    log.clear();
    context.removeSampleRateAlert (&c); // absent: no effect
    context.setSampleRate (96000.0);
    // The old rate is the 48000 set by the previous step, not the default, and client 3 is missing
    // because it was not registered.
    EXPECT_EQ (log, (std::vector<Call> { { 2, 96000.0, 48000.0 }, { 1, 96000.0, 48000.0 } }));

    log.clear();
    context.addSampleRateAlert (&c);
    context.removeSampleRateAlert (&b); // the others keep their order
    context.setSampleRate (44100.0);
    // Removing client 2 from 2, 1, 3 leaves 1, 3. Had the duplicate registration been stored,
    // client 2 could still show up here.
    EXPECT_EQ (log, (std::vector<Call> { { 1, 44100.0, 96000.0 }, { 3, 44100.0, 96000.0 } }));
}

TEST_F (BroadcastTest, ContextsAreIndependent)
{
    stk::DSPContext other;
    // This client writes to the fixture's log too, so a call leaking from one context to the other
    // would appear as an extra entry.
    RecordingClient d { &other, 4, log };
    other.addSampleRateAlert (&d);
    context.addSampleRateAlert (&a);

    other.setSampleRate (96000.0);
    EXPECT_EQ (context.sampleRate, 44100.0);
    EXPECT_EQ (log, (std::vector<Call> { { 4, 96000.0, 44100.0 } }));
    EXPECT_EQ (d.getContext(), &other);
}

TEST (DSPContext, DefaultsAndRateDivisorReset)
{
    stk::DSPContext context;
    EXPECT_FALSE (context.ignoreSampleRateChange);
    EXPECT_EQ (context.sampleRate, 44100.0);
    EXPECT_EQ (context.rateDivisor, 1);
    EXPECT_TRUE (context.showWarnings);
    EXPECT_TRUE (context.printErrors);

    context.rateDivisor = 4;
    context.resetRateDivisor();
    EXPECT_EQ (context.rateDivisor, 1);
}

TEST (DSPContext, HandleErrorPrintsIgnoresOrThrowsByType)
{
    struct Case
    {
        int type;
        bool showWarnings, printErrors;
        bool expectPrinted, expectThrow;
    };

    // Types 0 and 1 print only when showWarnings is set, and type 2 prints nothing even with both
    // flags on. The remaining types throw whatever the flags are and print only if printErrors is
    // set, so type 3 prints although warnings are off.
    const Case cases[] = {
        { 0, true, true, true, false },  { 1, true, true, true, false },   { 1, false, true, false, false },
        { 0, false, true, false, false }, { 2, true, true, false, false }, { 5, true, true, true, true },
        { 5, true, false, false, true },  { 3, false, true, true, true },  { 12, true, false, false, true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (tc.type) + " show " + std::to_string (tc.showWarnings) + " print "
                      + std::to_string (tc.printErrors));
        stk::DSPContext context;
        context.showWarnings = tc.showWarnings;
        context.printErrors = tc.printErrors;

        // Both overloads, std::string and C string, must behave alike for each row.
        for (bool asCString : { false, true })
        {
            CerrCapture capture;
            bool thrown = false;

            try
            {
                const auto type = static_cast<stk::StkError::Type> (tc.type);
                if (asCString)
                    context.handleError ("Block::member: something ... corrected!", type);
                else
                    context.handleError (std::string ("Block::member: something ... corrected!"), type);
            }
            catch (stk::StkError& error)
            {
                thrown = true;
                EXPECT_EQ (error.getType(), tc.type);
                EXPECT_EQ (error.getMessage(), "Block::member: something ... corrected!");
                EXPECT_STREQ (error.getMessageCString(), "Block::member: something ... corrected!");
            }

            EXPECT_EQ (thrown, tc.expectThrow);
            EXPECT_EQ (capture.text(), tc.expectPrinted ? "\nBlock::member: something ... corrected!\n\n" : "");
        }
    }
}

TEST (StkError, CopyAndPrintMessage)
{
    const stk::StkError original ("Iir::setDenominator: a[0] coefficient cannot == 0!", stk::StkError::FunctionArgument);
    stk::StkError copy (original);

    CerrCapture capture;
    copy.printMessage();
    EXPECT_EQ (capture.text(), "\nIir::setDenominator: a[0] coefficient cannot == 0!\n\n");
    EXPECT_EQ (copy.getType(), stk::StkError::FunctionArgument);
}

TEST (StkFrames, ResizeKeepsStorageWhenShrinkingAndFillsWithValue)
{
    stk::StkFrames frames;
    EXPECT_EQ (frames.size(), 0u);
    EXPECT_EQ (frames.frames(), 0u);
    EXPECT_EQ (frames.channels(), 0u);

    frames.resize (3, 2, 7.5);
    ASSERT_EQ (frames.size(), 6u);
    EXPECT_EQ (frames.frames(), 3u);
    EXPECT_EQ (frames.channels(), 2u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ (frames[i], 7.5);

    // Samples are interleaved, so the index is frame times channels plus channel: 2 * 2 + 1 = 5,
    // the last of the six elements.
    frames[2 * 2 + 1] = -1.0; // frame 2, channel 1

    frames.resize (2, 1); // smaller: storage and contents stay
    EXPECT_EQ (frames.size(), 2u);
    EXPECT_EQ (frames[1], 7.5);

    // Six elements is exactly the 3 * 2 allocated earlier, so index 5 becomes reachable again and
    // still holds the marker written before the shrink.
    frames.resize (6, 1); // within the capacity: nothing is lost
    EXPECT_EQ (frames[5], -1.0);

    frames.resize (10, 1, 0.25); // beyond the capacity, value form writes every element
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ (frames[i], 0.25);

    stk::StkFrames copy (frames); // deep copy
    copy[0] = 3.0;
    EXPECT_EQ (frames[0], 0.25);
    EXPECT_EQ (copy.size(), 10u);
}
