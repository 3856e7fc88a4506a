/*
 * vokilgconf.h --
 *
 *	Internal interface of the VokilGconf package: the command procedure
 *	of vokil::gconf, the subcommand handlers, the conversion between
 *	GConf values and Tcl values, and the report of a GConf error. None
 *	of it is exported; the package's only public symbol is
 *	Vokilgconf_Init.
 */

#ifndef VOKIL_GCONF_H
#define VOKIL_GCONF_H

#include <gconf/gconf-client.h>
#include <gconf/gconf.h>
#include <tcl.h>

#include "vokil.h"
#include "vokilguards.h"

namespace vokilgconf {

/* Guards for the GConf records that the commands take over. */
inline void freeValue(GConfValue *p) { gconf_value_free(p); }
inline void unrefEntry(GConfEntry *p) { gconf_entry_unref(p); }
inline void freeSchema(GConfSchema *p) { gconf_schema_free(p); }
inline void unrefEngine(GConfEngine *p) { gconf_engine_unref(p); }

using ValuePtr = vokil::Owned<GConfValue, freeValue>;
using EntryPtr = vokil::Owned<GConfEntry, unrefEntry>;
using SchemaPtr = vokil::Owned<GConfSchema, freeSchema>;
using EnginePtr = vokil::Owned<GConfEngine, unrefEngine>;
using ClientPtr = vokil::GObj<GConfClient>;

/*
 * A GSList whose cells and data the caller owns: the directory names of
 * gconf_client_all_dirs (g_free) or the entries of
 * gconf_client_all_entries (gconf_entry_unref).
 */
template <void (*F)(gpointer)>
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
    ~OwnedList() { g_slist_free_full(list_, F); }

    GSList *get() const { return list_; }
    void reset(GSList *list) { g_slist_free_full(list_, F); list_ = list; }

private:
    GSList *list_ = nullptr;
};

inline void freeDirName(gpointer p) { g_free(p); }
inline void freeEntryData(gpointer p) {
    gconf_entry_unref(static_cast<GConfEntry *>(p));
}
using DirList = OwnedList<freeDirName>;
using EntryList = OwnedList<freeEntryData>;

/*
 * The type words of one listing: each is made once and shared by all the
 * entries of that type, instead of one new object per entry.
 */
struct TypeWords {
    enum { NOT_SET = GCONF_VALUE_PAIR + 1 };
    Tcl_Obj *objs[NOT_SET + 1] = {};

    TypeWords() = default;
    TypeWords(const TypeWords &) = delete;
    TypeWords &operator=(const TypeWords &) = delete;
    ~TypeWords() {
	for (Tcl_Obj *objPtr : objs) {
	    if (objPtr != nullptr) {
		Tcl_DecrRefCount(objPtr);
	    }
	}
    }
};

/* gconfcmd.cpp */
int gconfCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]) noexcept;
int fail(Tcl_Interp *interp, const char *word, const char *message);
int reportGError(Tcl_Interp *interp, const vokil::GErrorSlot &err);
int checkKey(Tcl_Interp *interp, const char *key);

/* sync.cpp */
int syncChanges(Tcl_Interp *interp, GConfClient *client);
void syncLater();

/* convert.cpp */
const char *type2string(GConfValueType type);
const char *entry2Type(const GConfEntry *entry);
Tcl_Obj *value2Tcl(const GConfValue *value);
Tcl_Obj *entry2Tcl(const GConfEntry *entry, TypeWords *words = nullptr);
int tcl2value(Tcl_Interp *interp, Tcl_Obj *typeObj, Tcl_Obj *valueObj,
	int schemaAllowed, GConfValue **valuePtr, GConfValueType *typePtr);

/* locale.cpp */
const char *schemaLocale();
GConfValue *readForLocale(GConfClient *client, const char *key,
	const char *locale, bool withDefault, bool defaultOnly, GError **err);
GConfEntry *entryForLocale(GConfClient *client, const char *key,
	const char *locale, GError **err);

/* read.cpp */
int get(Tcl_Interp *interp, GConfClient *client, const char *key,
	int objc, Tcl_Obj *const objv[]);
int getEntry(Tcl_Interp *interp, GConfClient *client, const char *key);
int getEntries(Tcl_Interp *interp, GConfClient *client, const char *key);
int getDirs(Tcl_Interp *interp, GConfClient *client, const char *key);

/* write.cpp */
int set(Tcl_Interp *interp, GConfClient *client, const char *key,
	int objc, Tcl_Obj *const objv[]);
int unset(Tcl_Interp *interp, GConfClient *client, const char *key,
	int objc, Tcl_Obj *const objv[]);
int unsetRecursive(Tcl_Interp *interp, GConfClient *client,
	const char *dir);
int associateSchema(Tcl_Interp *interp, GConfClient *client,
	const char *key, int objc, Tcl_Obj *const objv[]);

/* watchdir.cpp */
GConfClient *watchClient();
void keepClient(GConfClient *client);
void watchAdded();
void watchFreed();
void releaseClientLater();
bool widenDir(GConfClient *client, const char *key);
int moveAddedDir(Tcl_Interp *interp, GConfClient *client, bool valid);

/* watch.cpp */
int onChanged(Tcl_Interp *interp, GConfClient *client, const char *key,
	int objc, Tcl_Obj *const objv[]);

} // namespace vokilgconf

#endif /* VOKIL_GCONF_H */
