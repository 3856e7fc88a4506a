/*
 * fuzzsupport.h --
 *
 *	What the libFuzzer targets share: Tcl set up once per process, the
 *	turning of raw input bytes into Tcl strings, and the splitting of an
 *	input into fields. A target reports a broken property with
 *	FUZZ_CHECK, which aborts, so that libFuzzer keeps the input.
 */

#ifndef VOKIL_FUZZ_SUPPORT_H
#define VOKIL_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "vokil.h"

#define FUZZ_CHECK(cond, ...)						\
    do {								\
	if (!(cond)) {							\
	    std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__,	\
		    __LINE__, #cond);					\
	    std::fprintf(stderr, __VA_ARGS__);				\
	    std::fputc('\n', stderr);					\
	    std::abort();						\
	}								\
    } while (0)

namespace vokilfuzz {

/* Tcl's library and encodings, once; call from LLVMFuzzerInitialize. */
inline void
initTcl(
    const char *argv0)
{
    Tcl_FindExecutable(argv0);
}

/*
 * Tcl set up and an interpreter with the base package in it, or the
 * process aborts; call from LLVMFuzzerInitialize.
 */
inline Tcl_Interp *
baseInterp(
    const char *argv0)
{
    initTcl(argv0);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Vokil_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "Vokil_Init: %s\n", Tcl_GetStringResult(interp));
	std::abort();
    }
    return interp;
}

/*
 * A Tcl string (UTF-8 as Tcl keeps it) of raw bytes: read as UTF-8 by
 * Tcl's own decoder, which turns every byte that is not part of a proper
 * sequence into the character of that byte and a NUL into C0 80, so any
 * input gives a valid Tcl string.
 */
inline std::string
tclText(
    const std::string &bytes)
{
    static Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(utf8, bytes.data(),
	    static_cast<int>(bytes.size()), &ds);
    std::string text(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return text;
}

/* A new string object of a Tcl string. */
inline Tcl_Obj *
newObj(
    const std::string &text)
{
    return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

/* The input cut at every occurrence of sep (empty fields kept). */
inline std::vector<std::string>
split(
    const uint8_t *data,
    std::size_t size,
    char sep)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; i++) {
	if (static_cast<char>(data[i]) == sep) {
	    fields.emplace_back();
	} else {
	    fields.back() += static_cast<char>(data[i]);
	}
    }
    return fields;
}

/* A reference held on an object for the guard's lifetime. */
class Ref {
public:
    explicit Ref(Tcl_Obj *objPtr) : obj_(objPtr) {
	if (obj_) Tcl_IncrRefCount(obj_);
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref() { if (obj_) Tcl_DecrRefCount(obj_); }
    Tcl_Obj *get() const { return obj_; }

private:
    Tcl_Obj *obj_;
};

} // namespace vokilfuzz

#endif /* VOKIL_FUZZ_SUPPORT_H */
