// Lock annotations for clang's thread-safety analysis (-Wthread-safety): a
// member GUARDED_BY a mutex may be touched only while that mutex is held,
// and a function that REQUIRES one may be called only by its holder. Other
// compilers see nothing. `make check-threads` runs the analysis.
#pragma once

#if defined(__clang__)
#define TAVRO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TAVRO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) TAVRO_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY TAVRO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(mutex) TAVRO_THREAD_ANNOTATION(guarded_by(mutex))
#define PT_GUARDED_BY(mutex) TAVRO_THREAD_ANNOTATION(pt_guarded_by(mutex))
#define REQUIRES(...) TAVRO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TAVRO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TAVRO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TAVRO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TAVRO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TAVRO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TAVRO_THREAD_ANNOTATION(no_thread_safety_analysis)
