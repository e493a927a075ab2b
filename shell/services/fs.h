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
//   read_file             -> the bytes as base64 text
//   write_file {data: base64, options.append?} -> null; written under a
//                            temporary name beside the file, then renamed
//   stat                  -> {isFile, isDirectory, isSymlink, size, mtime}
//                            (mtime in Unix ms; links followed)
//   remove {recursive}    -> null (a link is removed, not what it names)
// Other operations of the service answer "… is not supported".
//
// Thread rule: calls arrive on the main thread; the file work runs on the
// blocking pool, which answers.
#pragma once

#include <memory>

#include "shell/builder.h"

namespace shell {

std::unique_ptr<Service> make_fs_service();

}  // namespace shell
