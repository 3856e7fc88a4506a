/*
 * locale.cpp --
 *
 *	The locale that schemas are read for. GConf asks for the locale of
 *	LC_MESSAGES as the process has set it, which in a tclsh is "C": Tcl
 *	never sets that category from the environment, so a schema stored
 *	for the user's language would come back empty. The reads that can
 *	answer with a schema or a schema default name the locale that the
 *	environment gives (LC_ALL, LC_MESSAGES, LANG, in setlocale's order)
 *	to GConf instead, and the process's own locale stays as it is. A
 *	locale that is not installed counts as "C", as it does for
 *	setlocale, so the reads answer as gconftool-2 does in the same
 *	environment.
 */

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <locale.h>

#include "vokilgconf.h"

/*
 * GConf's own, exported but left out of its headers: the client marks its
 * engine as in use by itself around each of its calls, and the engine
 * refuses direct calls otherwise while a client wraps it. The reads here
 * are the client's reads, with the locale named.
 */
extern "C" void gconf_engine_push_owner_usage(GConfEngine *engine,
	gpointer client);
extern "C" void gconf_engine_pop_owner_usage(GConfEngine *engine,
	gpointer client);

namespace vokilgconf {

namespace {

/* The default engine, marked in use by the client for the guard's life. */
class ClientEngine {
public:
    explicit ClientEngine(GConfClient *client)
	    : engine_(gconf_engine_get_default()), client_(client) {
	gconf_engine_push_owner_usage(engine_.get(), client_);
    }
    ClientEngine(const ClientEngine &) = delete;
    ClientEngine &operator=(const ClientEngine &) = delete;
    ~ClientEngine() { gconf_engine_pop_owner_usage(engine_.get(), client_); }
    GConfEngine *get() const { return engine_.get(); }

private:
    EnginePtr engine_;
    GConfClient *client_;
};

/* Process-wide, behind the dispatch lock: found at the first read. */
bool looked = false;
char *envLocale = nullptr;	/* null: GConf's own choice is the same */

/* Whether a locale name means "C": C, POSIX, C.UTF-8 and the like. */
bool
isC(
    const char *name)
{
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "POSIX") == 0
	    || std::strcmp(name, "C") == 0 || std::strncmp(name, "C.", 2) == 0;
}

/* The environment's locale for messages, or null for "C". */
const char *
environmentLocale()
{
    static const char *const vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char *name = nullptr;

    for (const char *var : vars) {
	name = std::getenv(var);
	if (name != nullptr && name[0] != '\0') {
	    break;
	}
    }
    if (isC(name)) {
	return nullptr;
    }
    /* Installed? Asked without touching the process's locale. */
    locale_t loc = newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
	return nullptr;
    }
    freelocale(loc);
    return name;
}

} // anonymous namespace

/*
 *----------------------------------------------------------------------
 *
 * schemaLocale --
 *
 *	Called with the dispatch lock held.
 *
 * Results:
 *	The locale that reads must name to GConf, or null when GConf's own
 *	choice (the process's LC_MESSAGES) gives the same answers.
 *
 *----------------------------------------------------------------------
 */

const char *
schemaLocale()
{
    if (!looked) {
	looked = true;
	const char *name = environmentLocale();
	/* What GConf asks for of its own accord. */
	const char *own = std::setlocale(LC_MESSAGES, nullptr);
	if (name != nullptr && !(own != nullptr && std::strcmp(own, name) == 0)) {
	    envLocale = g_strdup(name);
	} else if (name == nullptr && !isC(own)) {
	    envLocale = g_strdup("C");
	}
    }
    return envLocale;
}

/*
 *----------------------------------------------------------------------
 *
 * readForLocale --
 *
 *	What gconf_client_get, gconf_client_get_without_default (withDefault
 *	0) and gconf_client_get_default_from_schema (defaultOnly 1) answer,
 *	with schemas read for the given locale.
 *
 * Results:
 *	A new value, or null (with or without an error).
 *
 *----------------------------------------------------------------------
 */

GConfValue *
readForLocale(
    GConfClient *client,	/* the call's client */
    const char *key,		/* a valid key */
    const char *locale,		/* from schemaLocale */
    bool withDefault,		/* a missing value gives the default */
    bool defaultOnly,		/* the schema default alone */
    GError **err)
{
    ClientEngine engine(client);

    if (withDefault && !defaultOnly) {
	return gconf_engine_get_with_locale(engine.get(), key, locale, err);
    }
    EntryPtr entry(gconf_engine_get_entry(engine.get(), key, locale, FALSE,
	    err));
    if (!entry) {
	return nullptr;
    }
    if (!defaultOnly) {
	return gconf_entry_steal_value(entry.get());
    }
    /* The default of the key's schema, as the daemon looks it up. */
    const char *schemaName = gconf_entry_get_schema_name(entry.get());
    if (schemaName == nullptr) {
	return nullptr;
    }
    ValuePtr schema(gconf_engine_get_with_locale(engine.get(), schemaName,
	    locale, err));
    if (!schema || schema->type != GCONF_VALUE_SCHEMA) {
	return nullptr;
    }
    GConfValue *dflt = gconf_schema_get_default_value(
	    gconf_value_get_schema(schema.get()));
    return dflt != nullptr ? gconf_value_copy(dflt) : nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * entryForLocale --
 *
 * Results:
 *	The entry of a key with a schema default standing in for a missing
 *	value, as gconf_client_get_entry gives it, read for the locale; or
 *	null with the error.
 *
 *----------------------------------------------------------------------
 */

GConfEntry *
entryForLocale(
    GConfClient *client,	/* the call's client */
    const char *key,		/* a valid key */
    const char *locale,		/* from schemaLocale */
    GError **err)
{
    ClientEngine engine(client);
    return gconf_engine_get_entry(engine.get(), key, locale, TRUE, err);
}

} // namespace vokilgconf
