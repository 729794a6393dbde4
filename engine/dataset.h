// The data set over the engine (Velmora::dataset), in one include: TOrdaneDataSet with its aliases and memo blob
// stream, and the data-access framework it implements (fields, data sources, links).
#pragma once

#include "engine/cursor/blob_stream.h"       // TORBlobStream: a memo field as a stream
#include "engine/cursor/database_aliases.h"  // database aliases and their configuration file
#include "engine/cursor/ordane_data_set.h"   // TOrdaneDataSet: a table as a data set
#include "engine/engine.h"
