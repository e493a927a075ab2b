// The file-system service ("fs") of the pages, within the pages' file scope
// (AppHandle::fs_scope): reads wherever the scope admits reading, writes
// only where it admits writing.
//
// Operations, each with {path, options?: {baseDir?, recursive?}}: a path
// relative to the base folder named by baseDir (variable_for_base_dir), or
// an absolute path without one. The path is made canonical before the scope
// sees it; a path outside the scope fails with "forbidden path: <path>".
//   exists                -> flag
//   mkdir {recursive}     -> null (a folder that exists is no error with recursive)
//   read_file             -> the bytes as base64 text; a file of more than
//                            kLongestFileRead bytes fails with "cannot read
//                            <path>: the file holds <n> bytes, more than one
//                            read may carry (<bound> bytes)"; the file is
//                            read and encoded a piece at a time into the
//                            reply, so a call holds little beyond the reply
//   write_file {data: base64, options.append?} -> null; written under a
//                            temporary name beside the file, then renamed;
//                            an append never follows a link at the file's
//                            own name
//   stat                  -> {isFile, isDirectory, isSymlink, size, mtime}
//                            (mtime in Unix ms; links followed)
//   remove {recursive}    -> null (a link is removed, not what it names)
//   copy_file {fromPath, toPath, options: {fromPathBaseDir?, toPathBaseDir?}}
//                         -> null; the source must be a regular file; the copy
//                            is written beside the target, then renamed
//   rename {oldPath, newPath, options: {oldPathBaseDir?, newPathBaseDir?}}
//                         -> null; both names admitted for writing
//   open {options.read | options.write with one of truncate, append,
//        createNew}      -> the id of an open file in the calling web view's
//                            resource table ("plugin:resources|close" ends it)
//   write {rid, data: base64} -> the count written (all bytes, at the position)
//   read {rid, len}       -> at most len bytes (up to kLongestFileRead) from
//                            the position, as base64; fewer only at the end
//   seek {rid, offset, whence: 0 start, 1 current, 2 end} -> the new position
// Other operations of the service answer "… is not supported".
//
// Guaranteed: every file is opened through FsScope::confine, beneath the
// admitting folder, and a read or write goes on only when the scope admits
// what the kernel opened; a path that turned out to lead elsewhere fails
// with "forbidden path: <path>" as well. Reads refuse anything but a regular
// file ("cannot read <path>: not a regular file") without waiting on it, so
// a FIFO never holds the blocking pool.
// An open file serves only the web view that opened it, and goes with it.
// Thread rule: calls arrive on the main thread; the file work runs on the
// blocking pool, which answers; calls on one open file take turns.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/builder.h"

namespace shell {

// The most bytes one read_file call answers with: its reply, as base64 in
// JSON, is a third larger, and the page's bridge copies it again.
inline constexpr std::uint64_t kLongestFileRead = 64 * 1024 * 1024;

std::unique_ptr<Service> make_fs_service();

}  // namespace shell
