// A back-end answer read while the heap runs out: whichever allocation of the reading fails,
// the failure comes back to the caller as std::bad_alloc (which the job's end turns into the
// job's failure), never through the C parser's frames and never as an answer read otherwise.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "FailingAllocation.h"
#include "plinth/AnswerReading.h"

namespace {

struct AnswerCase {
    const char* name;
    std::string bytes;
};

const AnswerCase kAnswers[] = {
    {"a key in UTF-8",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fennik><header/><response><status>0</status>"
     "<key>ABCDEF0123456789</key></response></fennik>"},
    // Read through the parser's handler for an encoding it does not know itself.
    {"user data in Windows-1252",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<fennik><response><status>0</status>"
     "<responseData id=\"1\" type=\"userData\"><data type=\"string\" id=\"userId\">M\xFCller</data>"
     "</responseData></response></fennik>"},
    {"a refused internal subset",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE fennik [<!ENTITY k \"x\">]><fennik><response><status>0</status>"
     "</response></fennik>"},
};

TEST(AnswerReadingOutOfMemory, EveryFailedAllocationReachesTheCallerAsBadAlloc) {
    for (const AnswerCase& answer : kAnswers) {
        SCOPED_TRACE(answer.name);
        const AnswerReading whole = ReadAnswer(answer.bytes);
        unsigned failed = 0;
        for (unsigned nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
            bool thrown = false;
            AnswerReading reading;
            bool armedFailed = false;
            {
                FailingAllocation failing(AllocationForm::Any, 0, nth);
                try {
                    reading = ReadAnswer(answer.bytes);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
                armedFailed = failing.Failed();
            }
            if (!armedFailed) {
                // Past the reading's last allocation: the sweep is whole.
                EXPECT_FALSE(thrown);
                EXPECT_EQ(reading.whole, whole.whole);
                break;
            }
            ++failed;
            EXPECT_TRUE(thrown) << "a failed allocation was swallowed: the answer read as "
                                << (reading.whole ? "whole" : "not parsed");
        }
        EXPECT_GT(failed, 3u);
    }
}

}  // namespace
