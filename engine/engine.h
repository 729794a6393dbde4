// The engine's public interface (Velmora::engine), in one include: DBF tables with their fields and memos, the
// expression engine, index files and their formats, and the table handler that joins them. The headers these
// include are the engine's public set; the others are private to its build and not installed.
#pragma once

#include "engine/cursor/db_handler.h"     // DVO_dBHandler: the table with its index files, order, filter, locks
#include "engine/cursor/index_formats.h"  // TdvIndexFormats: the index formats by extension, to open or build
#include "engine/cursor/index_list.h"     // index file lists as data sets store them
#include "engine/expr/exp_handler.h"      // TdvExpHandler: an xBase expression compiled against a table
#include "engine/expr/table_bindings.h"   // the expression engine's table bindings
#include "engine/index/index_file.h"      // DVobjIndexFile: an open index file and its tags
#include "engine/index/index_tag.h"       // DVobjIndexTag: one key order
#include "engine/storage/dbf_create.h"    // CreateTable: new empty tables of each version
#include "engine/storage/dbf_date.h"      // TdvDBFDate: Julian days and stored dates
#include "engine/storage/dbf_fields.h"    // DVO_dBaseFld: typed field access
#include "engine/storage/errors.h"        // EOrdaneError and the other exceptions, codes and messages
#include "engine/storage/lock_layout.h"   // TdvLokProtocol: the four lock conventions
#include "engine/storage/os_services.h"   // code page conversion and the settings read from the environment
#include "engine/storage/record_request.h"  // recreq: first, next, prior, last, re-read
