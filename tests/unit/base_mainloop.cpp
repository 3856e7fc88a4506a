/*
 * base_mainloop.cpp --
 *
 *	GLib's default main context driven from Tcl's event loop: GLib
 *	timeouts, idle sources, descriptor watches and sources attached from
 *	other threads are dispatched while Tcl waits, nested event loops in a
 *	GLib callback work, and Tcl's own events keep working alongside.
 */

#include <atomic>
#include <chrono>
#include <thread>

#include <glib-unix.h>
#include <unistd.h>

#include "base_fixture.h"

namespace {

using vokiltest::BaseTest;

/* Sets the flag it is given and removes its source. */
gboolean
setFlag(gpointer data)
{
    static_cast<std::atomic<bool> *>(data)->store(true);
    return G_SOURCE_REMOVE;
}

class MainLoop : public BaseTest {
protected:
    void SetUp() override {
	BaseTest::SetUp();
	warningsBefore = vokiltest::glibWarnings.load();
    }
    void TearDown() override {
	EXPECT_EQ(vokiltest::glibWarnings.load(), warningsBefore)
		<< "GLib complained about the way its loop was run";
	BaseTest::TearDown();
    }
    int warningsBefore = 0;
};

TEST_F(MainLoop, TimeoutAndIdleFireWhileTclWaits) {
    std::atomic<bool> timeoutFired{false}, idleFired{false};

    g_timeout_add(5, setFlag, &timeoutFired);
    g_idle_add(setFlag, &idleFired);
    EXPECT_TRUE(runUntil(idleFired, 5000));
    EXPECT_TRUE(runUntil(timeoutFired, 5000));
}

TEST_F(MainLoop, SourceFromAnotherThreadWakesTcl) {
    std::atomic<bool> fired{false};
    std::thread::id ranOn;
    struct Call {
	std::atomic<bool> *fired;
	std::thread::id *ranOn;
    } call{&fired, &ranOn};

    /* Tcl is blocked in Tcl_DoOneEvent(0) when the source arrives. */
    std::thread other([&call] {
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	g_idle_add([](gpointer data) -> gboolean {
	    Call *c = static_cast<Call *>(data);
	    *c->ranOn = std::this_thread::get_id();
	    c->fired->store(true);
	    return G_SOURCE_REMOVE;
	}, &call);
    });
    auto start = std::chrono::steady_clock::now();
    bool ok = runUntil(fired, 10000);
    auto waited = std::chrono::steady_clock::now() - start;
    other.join();

    ASSERT_TRUE(ok) << "the idle source never ran";
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    /* Woken by GLib, not by the ten-second guard timer. */
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(MainLoop, DescriptorWatchWakesTcl) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<bool> readable{false};
    struct Watch {
	std::atomic<bool> *readable;
	int fd;
    } watch{&readable, fds[0]};

    g_unix_fd_add(fds[0], G_IO_IN, [](gint fd, GIOCondition, gpointer data)
	    -> gboolean {
	char c;
	Watch *w = static_cast<Watch *>(data);
	EXPECT_EQ(read(fd, &c, 1), 1);
	w->readable->store(true);
	return G_SOURCE_REMOVE;
    }, &watch);
    std::thread writer([&fds] {
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(write(fds[1], "x", 1), 1);
    });
    bool ok = runUntil(readable, 10000);
    writer.join();
    EXPECT_TRUE(ok);

    /* With the watch gone, the loop still waits quietly for Tcl events. */
    eval("after 10 {set ::done 1}; vwait ::done");
    close(fds[0]);
    close(fds[1]);
}

TEST_F(MainLoop, NestedEventLoopInsideGLibCallback) {
    struct Nest {
	Tcl_Interp *interp;
	std::atomic<bool> innerIdle{false}, innerTimeout{false};
	std::atomic<bool> outerDone{false};
	int vwaitCode = -1;
    } nest;
    nest.interp = interp;

    g_timeout_add(5, [](gpointer data) -> gboolean {
	Nest *n = static_cast<Nest *>(data);

	/* update inside the callback runs another GLib source... */
	g_idle_add(setFlag, &n->innerIdle);
	Tcl_Eval(n->interp, "update");
	/* ...and so does vwait, with a Tcl timer ending it. */
	g_timeout_add(5, setFlag, &n->innerTimeout);
	n->vwaitCode = Tcl_Eval(n->interp,
		"after 50 {set ::w 1}; vwait ::w");
	n->outerDone = true;
	return G_SOURCE_REMOVE;
    }, &nest);

    ASSERT_TRUE(runUntil(nest.outerDone, 10000));
    EXPECT_TRUE(nest.innerIdle) << "update did not dispatch GLib";
    EXPECT_TRUE(nest.innerTimeout) << "vwait did not dispatch GLib";
    EXPECT_EQ(nest.vwaitCode, TCL_OK) << result();
}

TEST_F(MainLoop, TclTimersWorkAlongside) {
    std::atomic<bool> glibFired{false};

    g_timeout_add(5, setFlag, &glibFired);
    eval("set ::order {}; after 40 {lappend ::order tcl; set ::done 1}");
    eval("vwait ::done");
    EXPECT_TRUE(glibFired);
    EXPECT_EQ(eval("set ::order"), "tcl");
}

/*
 * Work that a dispatch readies at once is done within the same Tcl event,
 * as GLib's own loop would do it; a source that is always ready still
 * leaves room for Tcl's events.
 */
TEST_F(MainLoop, ChainedSourcesRunInOneEventWithoutStarvingTcl) {
    struct Chain {
	int left = 2;
	std::atomic<bool> done{false};
    } chain;
    g_idle_add([](gpointer data) -> gboolean {
	Chain *c = static_cast<Chain *>(data);
	if (--c->left > 0) {
	    g_idle_add(+[](gpointer d) -> gboolean {
		Chain *c = static_cast<Chain *>(d);
		if (--c->left == 0) {
		    c->done = true;
		}
		return G_SOURCE_REMOVE;
	    }, c);
	}
	return G_SOURCE_REMOVE;
    }, &chain);
    /* The call queues our event and services it. */
    Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT);
    EXPECT_TRUE(chain.done) << "the readied idle was left for later";
    runUntil(chain.done, 1000);

    std::atomic<int> spins{0};
    guint busy = g_idle_add([](gpointer data) -> gboolean {
	static_cast<std::atomic<int> *>(data)->fetch_add(1);
	return G_SOURCE_CONTINUE;
    }, &spins);
    EXPECT_EQ(eval("after 20 {set ::done 1}; vwait ::done; set ::done"), "1");
    EXPECT_GT(spins.load(), 0);
    g_source_remove(busy);
}

TEST_F(MainLoop, FlagsWithoutFileOrTimerEventsLeaveGLibAlone) {
    std::atomic<bool> fired{false};
    guint id = g_idle_add(setFlag, &fired);

    for (int i = 0; i < 5; i++) {
	Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_IDLE_EVENTS | TCL_DONT_WAIT);
    }
    EXPECT_FALSE(fired);
    for (int i = 0; i < 5 && !fired; i++) {
	Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT);
    }
    EXPECT_TRUE(fired);
    if (!fired) {
	g_source_remove(id);
    }
}

TEST_F(MainLoop, InitProvidesThePackageInEveryInterpreter) {
    Tcl_Interp *second = Tcl_CreateInterp();

    ASSERT_EQ(Vokil_Init(second), TCL_OK);
    EXPECT_STREQ(Tcl_PkgPresent(second, "Vokil", nullptr, 0), "0.9.91");
    Tcl_DeleteInterp(second);
    EXPECT_EQ(eval("package present Vokil"), "0.9.91");

    /* The loop still runs GLib once the second interpreter has gone. */
    std::atomic<bool> fired{false};
    g_idle_add(setFlag, &fired);
    EXPECT_TRUE(runUntil(fired, 5000));
}

TEST_F(MainLoop, AnotherThreadsTclLoopRunsGLibAndLetsGoAtExit) {
    std::atomic<bool> workerFired{false};
    std::thread::id workerId, firedOn;
    struct Call {
	std::atomic<bool> *fired;
	std::thread::id *ranOn;
    } call{&workerFired, &firedOn};

    std::thread worker([&] {
	workerId = std::this_thread::get_id();
	Tcl_Interp *ip = Tcl_CreateInterp();
	if (Vokil_Init(ip) == TCL_OK) {
	    g_idle_add([](gpointer data) -> gboolean {
		Call *c = static_cast<Call *>(data);
		*c->ranOn = std::this_thread::get_id();
		c->fired->store(true);
		return G_SOURCE_REMOVE;
	    }, &call);
	    Tcl_Eval(ip, "after 50 {set ::done 1}; vwait ::done");
	}
	Tcl_DeleteInterp(ip);
	/* Runs the thread's exit handlers: the event source goes. */
	Tcl_FinalizeThread();
    });
    worker.join();
    EXPECT_TRUE(workerFired);
    EXPECT_EQ(firedOn, workerId);

    /* The finished thread holds nothing: this thread dispatches again. */
    std::atomic<bool> fired{false};
    g_idle_add(setFlag, &fired);
    EXPECT_TRUE(runUntil(fired, 5000));
}

} // namespace
