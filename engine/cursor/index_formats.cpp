/*
 * Keeps one process-wide registry that maps each index file extension to an opener, a creator and
 * the capabilities of its tags. The map is built on first use inside Formats() with the NDX, NTX,
 * MDX, CDX and DCX entries. Register adds, replaces or erases entries. Find, FindCreator and
 * Capabilities all go through Lookup, which upper-cases the extension the same way Register does,
 * so case never matters. Openers pass false, false after owner and keep the caller's readOnly;
 * creators pass true, true and never ask for read-only.
 */
#include "engine/cursor/index_formats.h"

#include <map>

#include "engine/index/cdx_file.h"
#include "engine/index/mdx_file.h"
#include "engine/index/ndx_file.h"
#include "engine/index/ntx_file.h"
#include "engine/storage/os_services.h"

namespace velmora {

namespace {

// One registry entry. A null creator means files of the extension can be opened but not built, as
// with .DCX.
struct Format {
    TdvIndexOpener opener = nullptr;
    TdvIndexCreator creator = nullptr;
    TdvIndexCapabilities capabilities;
};

std::unique_ptr<DVobjIndexFile> OpenNdx(TdvIndexOwner* owner, bool readOnly, bool shared,
                                        const std::string& fileName) {
    // Opening never creates: both flags after owner are false, and readOnly and shared come from
    // the caller.
    return std::make_unique<DVobjNDXFile>(owner, false, false, readOnly, shared, fileName);
}

std::unique_ptr<DVobjIndexFile> CreateNdx(TdvIndexOwner* owner, bool shared, const std::string& fileName) {
    // Building passes true for both flags after owner and false for read-only, whatever the caller
    // asked for elsewhere.
    return std::make_unique<DVobjNDXFile>(owner, true, true, false, shared, fileName);
}

// An NDX file holds one tag; its header keeps a unique flag, but no descending order and no FOR condition.
TdvIndexCapabilities NdxCapabilities() {
    TdvIndexCapabilities can;
    can.unique = true;
    return can;
}

// An NTX file holds one tag and keeps unique, descending and FOR in its header.
TdvIndexCapabilities NtxCapabilities() {
    TdvIndexCapabilities can;
    can.unique = can.descending = can.forCondition = true;
    return can;
}

std::unique_ptr<DVobjIndexFile> OpenNtx(TdvIndexOwner* owner, bool readOnly, bool shared,
                                        const std::string& fileName) {
    return std::make_unique<DVobjNTXFile>(owner, false, false, readOnly, shared, fileName);
}

std::unique_ptr<DVobjIndexFile> CreateNtx(TdvIndexOwner* owner, bool shared, const std::string& fileName) {
    return std::make_unique<DVobjNTXFile>(owner, true, true, false, shared, fileName);
}

// MDX and CDX files hold several named tags, each keeping unique, descending and FOR in its header.
TdvIndexCapabilities MultipleTagCapabilities() {
    TdvIndexCapabilities can;
    can.multipleTags = can.unique = can.descending = can.forCondition = true;
    return can;
}

std::unique_ptr<DVobjIndexFile> OpenMdx(TdvIndexOwner* owner, bool readOnly, bool shared,
                                        const std::string& fileName) {
    return std::make_unique<DVobjMDXFile>(owner, false, false, readOnly, shared, fileName);
}

std::unique_ptr<DVobjIndexFile> CreateMdx(TdvIndexOwner* owner, bool shared, const std::string& fileName) {
    return std::make_unique<DVobjMDXFile>(owner, true, true, false, shared, fileName);
}

std::unique_ptr<DVobjIndexFile> OpenCdx(TdvIndexOwner* owner, bool readOnly, bool shared,
                                        const std::string& fileName) {
    return std::make_unique<DVobjCDXFile>(owner, false, false, readOnly, shared, fileName);
}

std::unique_ptr<DVobjIndexFile> CreateCdx(TdvIndexOwner* owner, bool shared, const std::string& fileName) {
    return std::make_unique<DVobjCDXFile>(owner, true, true, false, shared, fileName);
}

// A function-local static, so the built-in entries exist on the first call from anywhere, and
// every caller shares the same map.
std::map<std::string, Format>& Formats() {
    static std::map<std::string, Format> formats{{".NDX", Format{&OpenNdx, &CreateNdx, NdxCapabilities()}},
                                                 {".NTX", Format{&OpenNtx, &CreateNtx, NtxCapabilities()}},
                                                 {".MDX", Format{&OpenMdx, &CreateMdx, MultipleTagCapabilities()}},
                                                 {".CDX", Format{&OpenCdx, &CreateCdx, MultipleTagCapabilities()}},
                                                 // a database container's index is a CDX file by another name
                                                 {".DCX", Format{&OpenCdx, nullptr, MultipleTagCapabilities()}}};
    return formats;
}

// Returns a pointer into the map, which stays valid only until Register erases that entry; callers
// copy the wanted field out at once.
const Format* Lookup(std::string_view extension) {
    const auto it = Formats().find(os::UpperCase(extension));
    return it == Formats().end() ? nullptr : &it->second;
}

}  // namespace

void TdvIndexFormats::Register(std::string_view extension, TdvIndexOpener opener, TdvIndexCreator creator,
                               TdvIndexCapabilities capabilities) {
    const std::string key = os::UpperCase(extension);
    // An entry with only one of opener or creator still replaces the whole entry, so an earlier
    // creator is dropped unless passed again. Erasing a key that is not there does nothing.
    if (opener || creator) Formats()[key] = Format{opener, creator, capabilities};
    else Formats().erase(key);
}

TdvIndexOpener TdvIndexFormats::Find(std::string_view extension) {
    const Format* f = Lookup(extension);
    return f ? f->opener : nullptr;
}

TdvIndexCreator TdvIndexFormats::FindCreator(std::string_view extension) {
    const Format* f = Lookup(extension);
    return f ? f->creator : nullptr;
}

TdvIndexCapabilities TdvIndexFormats::Capabilities(std::string_view extension) {
    const Format* f = Lookup(extension);
    // An unknown extension gets default capabilities, all false.
    return f ? f->capabilities : TdvIndexCapabilities{};
}

std::vector<std::string> TdvIndexFormats::BuildableExtensions() {
    std::vector<std::string> out;
    // Only formats with a creator qualify, so .DCX is left out. The map's key order sorts the
    // result: .CDX, .MDX, .NDX, .NTX for the built-ins.
    for (const auto& [extension, format] : Formats())
        if (format.creator) out.push_back(extension);
    return out;
}

// A fixed text, not a lookup: it stays .NDX even if Register later erases that entry.
std::string TdvIndexFormats::DefaultExtension() { return ".NDX"; }

}  // namespace velmora
