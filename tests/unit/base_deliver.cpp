/*
 * base_deliver.cpp --
 *
 *	Work delivered to an interpreter's thread (vokilDeliver): it runs in
 *	that thread, from its event loop, in the order handed over, also when
 *	handed over from other threads at once; work for an interpreter that
 *	is gone, by then or already, is dropped and never runs.
 */

#include <atomic>
#include <thread>
#include <vector>

#include "base_fixture.h"

namespace {

using vokiltest::BaseTest;

/* What one piece of work records: where it ran, or that it was dropped. */
struct Record {
    Tcl_ThreadId ranIn = nullptr;
    Tcl_Interp *ranWith = nullptr;
    std::atomic<bool> ran{false};
    std::atomic<bool> dropped{false};
};

void
runRecord(Tcl_Interp *interp, void *clientData)
{
    Record *rec = static_cast<Record *>(clientData);
    rec->ranIn = Tcl_GetCurrentThread();
    rec->ranWith = interp;
    rec->ran = true;
}

void
dropRecord(void *clientData)
{
    static_cast<Record *>(clientData)->dropped = true;
}

using Deliver = BaseTest;

TEST_F(Deliver, FromAnotherThreadRunsInTheInterpretersThread) {
    VokilTarget *target = vokilTargetGet(interp);
    ASSERT_NE(target, nullptr);
    Record rec;

    std::thread sender([&] {
	vokilDeliver(target, runRecord, dropRecord, &rec);
    });
    sender.join();
    EXPECT_FALSE(rec.ran) << "ran before the event loop did";
    EXPECT_TRUE(runUntil(rec.ran, 5000));
    EXPECT_EQ(rec.ranIn, Tcl_GetCurrentThread());
    EXPECT_EQ(rec.ranWith, interp);
    EXPECT_FALSE(rec.dropped);
    vokilTargetRelease(target);
}

TEST_F(Deliver, KeepsTheOrderOfEachSender) {
    VokilTarget *target = vokilTargetGet(interp);
    constexpr int perSender = 200;
    struct Log {
	std::vector<std::pair<int, int>> seen;
	std::atomic<bool> done{false};
    } log;
    struct Piece {
	Log *log;
	int sender, seq;
    };
    std::vector<Piece> pieces;
    for (int s = 0; s < 4; s++) {
	for (int i = 0; i < perSender; i++) {
	    pieces.push_back({&log, s, i});
	}
    }
    auto run = [](Tcl_Interp *, void *data) {
	Piece *p = static_cast<Piece *>(data);
	p->log->seen.emplace_back(p->sender, p->seq);
	if (p->log->seen.size() == 4 * perSender) {
	    p->log->done = true;
	}
    };

    std::vector<std::thread> senders;
    for (int s = 0; s < 4; s++) {
	senders.emplace_back([&, s] {
	    for (int i = 0; i < perSender; i++) {
		vokilDeliver(target, run, nullptr, &pieces[s * perSender + i]);
	    }
	});
    }
    for (std::thread &t : senders) {
	t.join();
    }
    ASSERT_TRUE(runUntil(log.done, 5000));
    int next[4] = {0, 0, 0, 0};
    for (auto &[s, i] : log.seen) {
	EXPECT_EQ(i, next[s]) << "sender " << s << " out of order";
	next[s] = i + 1;
    }
    vokilTargetRelease(target);
}

TEST_F(Deliver, WorkForADeletedInterpreterIsDropped) {
    VokilTarget *target = vokilTargetGet(interp);
    Record before, after;

    /* Waiting when the interpreter goes, and handed over afterwards. */
    vokilDeliver(target, runRecord, dropRecord, &before);
    Tcl_DeleteInterp(interp);
    interp = Tcl_CreateInterp();
    ASSERT_EQ(Vokil_Init(interp), TCL_OK);
    std::thread sender([&] {
	vokilDeliver(target, runRecord, dropRecord, &after);
    });
    sender.join();
    EXPECT_TRUE(after.dropped);
    EXPECT_TRUE(runUntil(before.dropped, 5000));
    EXPECT_FALSE(before.ran);
    EXPECT_FALSE(after.ran);
    vokilTargetRelease(target);
}

TEST_F(Deliver, WorkForAThreadThatHasEndedIsDropped) {
    VokilTarget *target = nullptr;
    Record waiting, late;

    /* A Tcl thread with an interpreter of its own, ended with work left. */
    struct Start {
	VokilTarget **target;
	Record *waiting;
    } start{&target, &waiting};
    Tcl_ThreadId id;
    ASSERT_EQ(Tcl_CreateThread(&id, [](ClientData data) {
	Start *s = static_cast<Start *>(data);
	Tcl_Interp *own = Tcl_CreateInterp();
	*s->target = vokilTargetGet(own);
	vokilDeliver(*s->target, runRecord, dropRecord, s->waiting);
	Tcl_DeleteInterp(own);
	Tcl_FinalizeThread();
	TCL_THREAD_CREATE_RETURN;
    }, &start, TCL_THREAD_STACK_DEFAULT, TCL_THREAD_JOINABLE), TCL_OK);
    int status;
    Tcl_JoinThread(id, &status);
    ASSERT_NE(target, nullptr);
    vokilDeliver(target, runRecord, dropRecord, &late);
    EXPECT_TRUE(waiting.dropped);
    EXPECT_TRUE(late.dropped);
    EXPECT_FALSE(waiting.ran || late.ran);
    vokilTargetRelease(target);
}

} // namespace
