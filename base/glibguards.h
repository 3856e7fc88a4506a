/*
 * glibguards.h --
 *
 *	Small RAII guards for GLib memory, GObject references and GError
 *	slots, so that every path out of a function releases what it took.
 *	GLib only: the file layer, which sees no Tcl header, uses these; the
 *	packages get them through vokilguards.h together with the Tcl half.
 *
 *	Header only.
 */

#ifndef VOKIL_GLIBGUARDS_H
#define VOKIL_GLIBGUARDS_H

#include <memory>

#include <glib.h>
#include <glib-object.h>

namespace vokil {

/* Deleter that calls F on a non-null pointer, bound at compile time. */
template <class T, void (*F)(T *)>
struct Drop {
    void operator()(T *p) const noexcept { if (p) F(p); }
};

/* A pointer owned through F: Owned<GFile, unrefObject<GFile>> and so on. */
template <class T, void (*F)(T *)>
using Owned = std::unique_ptr<T, Drop<T, F>>;

inline void freeText(char *p) { g_free(p); }
inline void freeStrv(char **p) { g_strfreev(p); }

/* A g_malloc'd text (adopts it). */
using GText = Owned<char, freeText>;
/* A null-terminated g_malloc'd text array (adopts it). */
using GStrv = Owned<char *, freeStrv>;

inline void freeTextList(GList *p) { g_list_free_full(p, g_free); }
inline void freeObjectList(GList *p) { g_list_free_full(p, g_object_unref); }

/* A GList of g_malloc'd texts, freed with its cells (adopts it). */
using GTextList = Owned<GList, freeTextList>;

/* g_object_unref for any GObject type; usable as Owned<T, unrefObject<T>>. */
template <class T>
void unrefObject(T *p) { g_object_unref(p); }

/* An adopted reference to a GObject (transfer full). */
template <class T>
using GObj = Owned<T, unrefObject<T>>;

/* A GList of GObject references, dropped with its cells (adopts it). */
using GObjectList = Owned<GList, freeObjectList>;

/*
 * Owns the GError that a GLib call leaves in out(); reset() empties the
 * slot again for the next call.
 */
class GErrorSlot {
public:
    GErrorSlot() = default;
    GErrorSlot(const GErrorSlot &) = delete;
    GErrorSlot &operator=(const GErrorSlot &) = delete;
    ~GErrorSlot() { reset(); }

    GError **out() { return &err_; }
    GError *get() const { return err_; }
    explicit operator bool() const { return err_ != nullptr; }
    const char *message() const { return err_ ? err_->message : ""; }
    /* The error's code; 0 when the slot is empty. */
    int code() const { return err_ ? err_->code : 0; }
    /* Whether it holds that error of that domain. */
    bool matches(GQuark domain, int code) const {
	return g_error_matches(err_, domain, code);
    }
    void reset() {
	if (err_) {
	    g_error_free(err_);
	    err_ = nullptr;
	}
    }

private:
    GError *err_ = nullptr;
};

} // namespace vokil

#endif /* VOKIL_GLIBGUARDS_H */
