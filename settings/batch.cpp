/*
 * batch.cpp --
 *
 *	The subcommand batch of vokil::settings, and the record of what a
 *	batch has changed so far, from which a batch inside a batch on the
 *	same schema word undoes its own changes when it fails.
 *
 *	The changes of a batch wait in a GSettings object of its own in
 *	delay mode, which the interpreter uses for that schema word while
 *	the script runs. GSettings can drop every waiting change but not
 *	some of them: an inner batch that fails drops them all and sets
 *	again those that the outer batch made before the inner one began.
 */

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vokilsettings.h"

namespace vokilsettings {

namespace {

/* One change of a batch: the key and its value, or null for a reset. */
struct Step {
    std::string key;
    VariantPtr value;
};

/* The open batches of an interpreter, outermost first. */
struct Batch {
    std::string schemaWord;
    std::vector<Step> steps;
};
struct InterpBatches {
    std::vector<std::unique_ptr<Batch>> open;
};

/* Batches open in this thread: none, and set and reset note nothing. */
thread_local int openBatches = 0;

InterpBatches *
interpBatches(
    Tcl_Interp *interp)
{
    return interpRecord<InterpBatches>(interp, "VokilSettings::batches");
}

Batch *
openBatch(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord)
{
    InterpBatches *batches = interpBatches(interp);
    const char *word = Tcl_GetString(schemaWord);
    for (auto &b : batches->open) {
	if (b->schemaWord == word) {
	    return b.get();
	}
    }
    return nullptr;
}

/* The batch's object back to its first steps: the later ones undone. */
void
undoSince(
    GSettings *settings,
    Batch *batch,
    std::size_t mark)
{
    g_settings_revert(settings);
    batch->steps.resize(mark);
    for (const Step &step : batch->steps) {
	if (step.value) {
	    g_settings_set_value(settings, step.key.c_str(),
		    step.value.get());
	} else {
	    g_settings_reset(settings, step.key.c_str());
	}
    }
}

} // namespace

bool
inBatch(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord)
{
    return openBatches != 0 && openBatch(interp, schemaWord) != nullptr;
}

void
noteBatchStep(
    Tcl_Interp *interp,
    Tcl_Obj *schemaWord,
    const char *key,
    GVariant *value)
{
    if (openBatches == 0) {
	return;
    }
    Batch *batch = openBatch(interp, schemaWord);
    if (batch != nullptr) {
	batch->steps.push_back({key, VariantPtr(value != nullptr
		? g_variant_ref(value) : nullptr)});
    }
}

/*
 *----------------------------------------------------------------------
 *
 * batchCmd --
 *
 *	Implements "vokil::settings batch schema script": while the script
 *	runs, the interpreter's sets and gets on that schema word go to an
 *	object of their own in delay mode, whose changes are applied together
 *	when the script ends normally and dropped when it fails. A batch
 *	inside a batch on the same schema word joins the outer one; when it
 *	fails, its own changes are dropped, those before it kept.
 *
 * Results:
 *	The script's result, or its error (nothing of it applied).
 *
 *----------------------------------------------------------------------
 */

int
batchCmd(
    ClientData,
    Tcl_Interp *interp,
    int,
    Tcl_Obj *const objv[])
{
    GSettings *kept = settingsFor(interp, objv[2]);
    if (kept == nullptr) {
	return TCL_ERROR;
    }
    vokil::ObjRef schemaWord(objv[2]);
    vokil::ObjRef script(objv[3]);
    Batch *outer = openBatch(interp, schemaWord.get());
    if (outer != nullptr) {
	vokil::GObj<GSettings> batch(G_SETTINGS(g_object_ref(kept)));
	std::size_t mark = outer->steps.size();
	Tcl_Preserve(interp);
	int code = Tcl_EvalObjEx(interp, script.get(), 0);
	if (code == TCL_ERROR && !Tcl_InterpDeleted(interp)) {
	    undoSince(batch.get(), outer, mark);
	    Tcl_AddErrorInfo(interp, "\n    (\"vokil::settings batch\" script)");
	}
	Tcl_Release(interp);
	return code;
    }
    vokil::GObj<GSettings> batch(newSettingsFor(interp, schemaWord.get()));
    if (!batch) {
	return TCL_ERROR;
    }
    g_settings_delay(batch.get());
    vokil::GObj<GSettings> outside(replaceSettings(interp, schemaWord.get(),
	    batch.get()));
    InterpBatches *batches = interpBatches(interp);
    batches->open.emplace_back(new Batch{Tcl_GetString(schemaWord.get()), {}});
    openBatches++;
    Tcl_Preserve(interp);
    int code = Tcl_EvalObjEx(interp, script.get(), 0);
    openBatches--;
    if (code == TCL_ERROR) {
	g_settings_revert(batch.get());
	Tcl_AddErrorInfo(interp, "\n    (\"vokil::settings batch\" script)");
    } else {
	g_settings_apply(batch.get());
    }
    if (!Tcl_InterpDeleted(interp)) {
	batches->open.pop_back();
	vokil::GObj<GSettings> done(replaceSettings(interp, schemaWord.get(),
		outside.get()));
    }
    Tcl_Release(interp);
    return code;
}

} // namespace vokilsettings
