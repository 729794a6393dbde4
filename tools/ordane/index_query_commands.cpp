// ordane keys, seek and tags: an index tag's entries in tag order, the record a key finds, and what each tag of
// an index file is.
#include <cstdio>
#include <cstring>

#include "engine/cursor/file_names.h"
#include "engine/index/cdx_file.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"
#include "tools/ordane/command.h"
#include "tools/ordane/decimal_number.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/record_writer.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {
namespace {

std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A Julian day as "YYYY-MM-DD"; null for no date.
Json DayJson(int32_t day) {
    if (day <= 0) return nullptr;
    int y = 0, m = 0, d = 0;
    TdvDBFDate::DecodeJulian(day, &y, &m, &d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The number a CDX key stores in order-preserving big-endian bytes (after the marker of a nullable field's
// value); nullopt for the null key.
std::optional<double> CdxNumber(const DVobjCDXTag& tag, std::string_view bytes) {
    if (tag.NullMarker()) {
        if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != 0x80) return std::nullopt;
        bytes.remove_prefix(1);
    }
    const size_t width = static_cast<size_t>(tag.NumberBytes());
    uint64_t bits = 0;
    // The page drops trailing zero bytes.
    for (size_t i = 0; i < width; ++i) bits = bits << 8 | (i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0);
    if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ 0x80000000u);
    bits = (bits & 0x8000000000000000ull) ? (bits & ~0x8000000000000000ull) : ~bits;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The number an NTX key stores as digits, those of a negative number each mapped c -> 92 - c.
std::optional<DecimalNumber> NtxNumber(std::string_view bytes) {
    std::string text(bytes);
    bool negative = false;
    for (char& c : text)
        if (c >= 92 - '9' && c <= 92 - '0') {
            c = static_cast<char>(92 - c);
            negative = true;
        }
    return DecimalNumber::Parse(negative ? "-" + text : text);
}

// A key as keys prints it: text without trailing blanks; numbers as their digits; dates as "YYYY-MM-DD"; the
// null key of a nullable field (and a number or date no key form holds) as null.
Json KeyJson(const DVobjIndexTag& tag, const DVobjIndexKeyData& key, int codePage) {
    auto number = [](const std::optional<DecimalNumber>& n) { return n ? Json::parse(n->Literal(true)) : Json(nullptr); };
    const auto* cdx = dynamic_cast<const DVobjCDXTag*>(&tag);
    switch (key.Kind()) {
        case vkNumber:
            if (tag.KeyType() == 'D') return DayJson(static_cast<int32_t>(key.AsNumber()));
            return number(DecimalNumber::OfDouble(key.AsNumber()));
        case vkDate: return DayJson(key.AsDate());
        default: break;
    }
    if (tag.KeyType() == 'N' || tag.KeyType() == 'D') {
        std::optional<double> value;
        if (cdx) {
            value = CdxNumber(*cdx, key.Bytes());
        } else if (tag.KeyType() == 'D') {
            const std::string_view text = textutil::Trim(key.Bytes(), textutil::IsBlank);
            if (text.empty()) return nullptr;
            try {
                return DayJson(TdvDBFDate().StorageToJulian(text));
            } catch (const std::exception&) {
                return nullptr;  // no date a key holds
            }
        } else {
            return number(NtxNumber(key.Bytes()));
        }
        if (!value) return nullptr;
        if (tag.KeyType() == 'D') return DayJson(static_cast<int32_t>(*value));
        return number(DecimalNumber::OfDouble(*value));
    }
    if (key.Kind() == vkEmpty) return "";
    return os::ToUtf8(textutil::TrimRight(key.Bytes(), textutil::IsBlank), codePage);
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 15];
    }
    return hex;
}

class KeysCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "keys", "Show an index tag's entries in tag order");
        sub_->add_option("INDEXFILE", index_, "The index file")->required();
        sub_->add_option("--table", table_, "The table the index belongs to")->required();
        sub_->add_option("--tag", tag_, "The tag (may be left out for a file of one tag)");
        sub_->add_flag("--raw", raw_,
                       "Show each key as the hex of its bytes as the tag reads them (NDX and MDX number keys: "
                       "the 8-byte double)");
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, false);
        t->OpenIndexes({index_});
        DVobjIndexTag* tag = t->UseTag(tag_, {index_}, true);
        t->useDeleted = true;  // a tag holds deleted records too
        std::string out;
        for (t->GetRecord(recreq::kFirst); !t->Eof() && t->CurrentRecord() > 0; t->GetRecord(recreq::kNext)) {
            Json entry;
            entry["recno"] = t->CurrentRecord();
            entry["key"] = raw_ ? Json(Hex(tag->CurrentKey().Bytes())) : KeyJson(*tag, tag->CurrentKey(), codePage_);
            out += JsonText(entry) + "\n";
            if (out.size() >= (1 << 16)) {
                WriteOut(stdout, out);
                out.clear();
            }
        }
        WriteOut(stdout, out);
        FlushOut(stdout);
        return kExitOk;
    }

private:
    std::string index_;
    std::string table_;
    std::string tag_;
    bool raw_ = false;
};

class SeekCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "seek", "Show the record a key finds in an index tag (exit 4 when none)");
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--index", indexes_,
                         "An index file to open (repeatable; a table's structural CDX or MDX opens by itself)");
        sub_->add_option("--tag", tag_, "The tag to search (may be left out for a file of one tag)");
        sub_->add_flag("--exact", exact_, "The whole key must match (else a key that starts with KEY does)");
        sub_->add_option("KEY", key_, "The key: text, a number, or a date as YYYY-MM-DD")->required();
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, false);
        RequireMemoFile(*t);
        t->OpenIndexes(indexes_);
        t->OpenStructuralIndex();
        DVobjIndexTag* tag = t->UseTag(tag_, indexes_, true);
        t->exactMatch = exact_;
        const std::string key = KeyOfTag(*tag);
        if (!t->FindKey(key)) {
            std::fprintf(stderr, "ordane: no entry of tag %s has the key %s\n", Visible(tag->Name()).c_str(),
                         Visible(key_).c_str());
            return kExitNotFound;
        }
        RecordWriter writer(*t, codePage_, false, false, stdout);
        writer.WriteRecord();
        writer.Finish();
        return kExitOk;
    }

private:
    // The key as the tag's type takes it; a UsageError naming the tag and its type for a key that is none.
    std::string KeyOfTag(const DVobjIndexTag& tag) const {
        const std::string typed(textutil::Trim(key_, textutil::IsBlank));
        if (tag.KeyType() == 'N') {
            const std::optional<DecimalNumber> n = DecimalNumber::Parse(typed);
            if (!n) throw UsageError("tag " + tag.Name() + " holds number keys: " + key_ + " is no number");
            return n->Literal();
        }
        if (tag.KeyType() == 'D') {
            std::string digits = typed;
            if (digits.size() == 10 && digits[4] == '-' && digits[7] == '-')
                digits = digits.substr(0, 4) + digits.substr(5, 2) + digits.substr(8, 2);
            const bool allDigits = digits.size() == 8 && digits.find_first_not_of("0123456789") == std::string::npos;
            if (!allDigits || TdvDBFDate::EncodeJulian(std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                                                        std::stoi(digits.substr(6, 2))) <= 0)
                throw UsageError("tag " + tag.Name() + " holds date keys: " + key_ + " is no date (YYYY-MM-DD)");
            return digits;
        }
        return ToTable(key_);
    }

    std::string table_;
    std::vector<std::string> indexes_;
    std::string tag_;
    bool exact_ = false;
    std::string key_;
};

class TagsCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "tags", "Describe each tag of an index file as JSON");
        sub_->add_option("INDEXFILE", index_, "The index file")->required();
        sub_->add_option("--table", table_,
                         "The table the index belongs to (without it, the table of the index file's own name)");
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(TableName(), false);
        t->OpenIndexes({index_});
        t->useDeleted = true;  // a tag holds deleted records too
        const int32_t records = t->RecordCount();
        for (int32_t n = 1; DVobjIndexTag* tag = t->TagByNumber(n); ++n) {
            if (!tag->Owner()->MatchesName(index_)) continue;
            Json out;
            out["tag"] = Visible(tag->Name());
            out["key"] = Visible(tag->KeyExpression());
            out["for"] = tag->ForExpression().empty() ? Json(nullptr) : Json(Visible(tag->ForExpression()));
            out["unique"] = tag->Unique();
            out["descending"] = !tag->Ascending();
            out["key_type"] = std::string(1, tag->KeyType());
            out["key_length"] = tag->KeyLength();
            int64_t entries = 0;
            tag->ResetCursor(TdvCursorReset::kRootOnly);
            for (int32_t r = tag->Navigate(recreq::kFirst); r != 0 && !tag->Eof(); r = tag->Navigate(recreq::kNext))
                if (++entries > static_cast<int64_t>(records) + 1) break;  // a damaged walk that does not end
            out["entries"] = entries;
            // How many the table's records call for: every record, or those meeting the FOR condition (a unique
            // tag holds one entry per key, so it may hold fewer).
            int64_t expected = 0;
            t->SetReadAhead(true);
            for (int32_t r = 1; r <= records; ++r) {
                t->DVO_dBaseFld::GetRecord(r);
                if (tag->ForExpression().empty() || tag->EvaluateFor()) ++expected;
            }
            t->SetReadAhead(false);
            out["records"] = expected;
            std::printf("%s\n", JsonText(out).c_str());
        }
        return kExitOk;
    }

private:
    // --table, else the table beside the index file with its base name (where a structural index lies).
    std::string TableName() const {
        if (!table_.empty()) return table_;
        const std::string extension = filename::Extension(index_);
        const std::string base = index_.substr(0, index_.size() - extension.size());
        const bool lower = !extension.empty() && os::UpperCase(extension) != extension;
        return base + (lower ? ".dbf" : ".DBF");
    }

    std::string index_;
    std::string table_;
};

}  // namespace

std::unique_ptr<Command> MakeTagsCommand() { return std::make_unique<TagsCommand>(); }
std::unique_ptr<Command> MakeKeysCommand() { return std::make_unique<KeysCommand>(); }
std::unique_ptr<Command> MakeSeekCommand() { return std::make_unique<SeekCommand>(); }

}  // namespace ordane
