// qpdf 11: use its pointer types as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include "report/bounded_pdf.h"

#include "report/report_constants.h"

#include "utils/errors.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessivo::report {

namespace {

// ---------------------------------------------------------------------------
// Why a certificate is not in the report, in the user's words.

QString no_pages_reason()
{
    return QStringLiteral("证书文件没有页面，未附入报告");
}


// declared: the page count the document states, shown when it is above the bound.
QString too_many_pages_reason(long long declared)
{
    if (declared > CERT_MAX_PAGES)
        return QStringLiteral("证书文件页数过多（%1 页，上限 %2 页），未附入报告").arg(declared).arg(CERT_MAX_PAGES);
    return QStringLiteral("证书文件页数过多（超过上限 %1 页），未附入报告").arg(CERT_MAX_PAGES);
}

QString page_tree_reason()
{
    return QStringLiteral("证书文件的页面结构过于复杂（超过 %1 个节点），未附入报告").arg(CERT_MAX_PAGE_TREE_NODES);
}

QString too_much_decoded_reason()
{
    return QStringLiteral("证书文件解压后的数据过大（上限 %1 MiB），未附入报告").arg(CERT_MAX_DECODED_BYTES / (1024 * 1024));
}

QString too_many_objects_reason()
{
    return QStringLiteral("证书文件包含的对象过多（上限 %1 个），未附入报告").arg(CERT_MAX_OBJECTS);
}





// ---------------------------------------------------------------------------
// Decoding within bounds.

// What may still be decoded from one appended document, and the cancel
// check polled meanwhile. A decoder stopped by the sink below may be reported
// by the PDF library as a mere failed decode, so the cause is kept here.
struct DecodeBudget {
    long long left = CERT_MAX_DECODED_BYTES;
    const api_client::CancelCheck* cancel = nullptr;
    bool exceeded = false;
    bool cancelled = false;

    void poll() const
    {
        if (cancel_requested(cancel))
            throw MergeCancelled();
    }

    // After a decode: the reason it was stopped for, if any.
    void rethrow() const
    {
        if (cancelled)
            throw MergeCancelled();
        if (exceeded)
            throw LeftOut(too_much_decoded_reason());
    }
};

// The end of a decoding pipeline: counts what arrives against the budget and
// stops the decoder (by throwing) past it or on cancel.
class CountingSink : public Pipeline {
public:
    explicit CountingSink(DecodeBudget& budget) : Pipeline("decoded size", nullptr), budget_(budget) {}

    void write(unsigned char const* data, size_t len) override
    {
        budget_.left -= static_cast<long long>(len);
        if (budget_.left < 0) {
            budget_.exceeded = true;
            throw std::length_error("decoded size bound reached");
        }
        if (cancel_requested(budget_.cancel)) {
            budget_.cancelled = true;
            throw MergeCancelled();
        }
        consume(data, len);
    }
    void finish() override {}

protected:
    virtual void consume(unsigned char const*, size_t) {}

private:
    DecodeBudget& budget_;
};

// What the cross-reference sections of a document tell, as far as reading
// it needs: the object streams entries point into, where objects begin (as
// the streams list them), how many entries there are, whether it is encrypted.
struct XrefFacts {
    std::set<long long> object_streams;
    std::set<long long> compressed;                    // objects kept in object streams
    std::map<long long, std::set<long long>> offsets;  // object number -> offsets of its entries
    long long entries = 0;
    bool too_many_entries = false;
    bool encrypted = false;
    std::set<long long> encryption_objects;  // numbers the /Encrypt entries refer to
};

// Reads the entries of a cross-reference stream as they are decoded.
class XrefEntryReader : public CountingSink {
public:
    XrefEntryReader(DecodeBudget& budget, std::vector<int> widths, std::vector<std::pair<long long, long long>> sections,
                    XrefFacts& facts)
        : CountingSink(budget), widths_(std::move(widths)), sections_(std::move(sections)), facts_(facts)
    {
        for (int width : widths_)
            entry_size_ += width;
    }

protected:
    void consume(unsigned char const* data, size_t len) override
    {
        if (entry_size_ == 0)
            return;
        for (size_t i = 0; i < len; ++i) {
            entry_.push_back(data[i]);
            if (static_cast<int>(entry_.size()) == entry_size_) {
                take_entry();
                entry_.clear();
            }
        }
    }

private:
    void take_entry()
    {
        // Data past the sections are no entries (the library ignores them).
        const long long number = next_number();
        if (number < 0)
            return;
        if (++facts_.entries > CERT_MAX_OBJECTS) {
            facts_.too_many_entries = true;
            throw std::length_error("too many cross-reference entries");
        }
        unsigned long long fields[3] = {0, 0, 0};
        size_t at = 0;
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < widths_[f]; ++b)
                fields[f] = (fields[f] << 8) | entry_[at++];
        // Without a type field every entry is an object at an offset.
        const unsigned long long type = widths_[0] == 0 ? 1 : fields[0];
        if (fields[1] > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return;  // no offset or object within any file
        if (type == 1)
            facts_.offsets[number].insert(static_cast<long long>(fields[1]));
        else if (type == 2) {
            facts_.object_streams.insert(static_cast<long long>(fields[1]));
            facts_.compressed.insert(number);
        }
    }

    // The object number of the next entry; -1 past the sections.
    long long next_number()
    {
        while (section_ < sections_.size() && used_ >= sections_[section_].second) {
            ++section_;
            used_ = 0;
        }
        if (section_ >= sections_.size())
            return -1;
        return sections_[section_].first + used_++;
    }

    std::vector<int> widths_;
    std::vector<std::pair<long long, long long>> sections_;
    XrefFacts& facts_;
    int entry_size_ = 0;
    std::vector<unsigned char> entry_;
    size_t section_ = 0;
    long long used_ = 0;
};

// ---------------------------------------------------------------------------
// Reading a document's bytes before the PDF library opens it.

bool is_pdf_space(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_pdf_delimiter(char c)
{
    return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool integer_value(QPDFObjectHandle object, long long& value)
{
    return !object.isIndirect() && object.isInteger() && object.getValueAsInt(value);
}

// Whether object is or holds an indirect reference.
bool holds_reference(QPDFObjectHandle object)
{
    if (object.isIndirect())
        return true;
    if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems(); ++i)
            if (holds_reference(object.getArrayItem(i)))
                return true;
    } else if (object.isDictionary()) {
        for (const auto& [key, value] : object.getDictAsMap())
            if (holds_reference(value))
                return true;
    }
    return false;
}

// The bytes of one document, with what the PDF library reads first:
// object headers, dictionaries and the data of streams.
class DocumentBytes {
public:
    explicit DocumentBytes(const QByteArray& data)
        : data_(data),
          buffer_(reinterpret_cast<unsigned char*>(const_cast<char*>(data.constData())), static_cast<size_t>(data.size())),
          input_(std::make_shared<BufferInputSource>("certificate", &buffer_, false))
    {
        // Objects parsed here live in a document of their own; a reference
        // in them stays a reference that is never followed.
        scratch_.emptyPDF();
        scratch_.setSuppressWarnings(true);
    }
    DocumentBytes(const DocumentBytes&) = delete;
    DocumentBytes& operator=(const DocumentBytes&) = delete;

    const QByteArray& data() const { return data_; }
    qsizetype size() const { return data_.size(); }

    // The offset of the next token from at, white space and comments skipped.
    qsizetype skip_space(qsizetype at) const
    {
        const char* d = data_.constData();
        while (at < size()) {
            if (is_pdf_space(d[at])) {
                ++at;
            } else if (d[at] == '%') {
                while (at < size() && d[at] != '\n' && d[at] != '\r')
                    ++at;
            } else {
                break;
            }
        }
        return at;
    }

    // Whether the keyword word stands at at, ended by white space, a
    // delimiter or the end of the data.
    bool keyword_at(qsizetype at, const char* word) const
    {
        const qsizetype length = static_cast<qsizetype>(std::strlen(word));
        if (at < 0 || at + length > size() || std::memcmp(data_.constData() + at, word, size_t(length)) != 0)
            return false;
        return at + length == size() || is_pdf_space(data_[at + length]) || is_pdf_delimiter(data_[at + length]);
    }

    // The integer at at (an optional sign before it, which the library
    // takes as well), at moved past it; nothing when there is none or it
    // has more than 18 digits.
    std::optional<long long> number_at(qsizetype& at) const
    {
        qsizetype p = at;
        const bool negative = p < size() && data_[p] == '-';
        if (p < size() && (data_[p] == '+' || data_[p] == '-'))
            ++p;
        const qsizetype first = p;
        while (p < size() && data_[p] == '0')
            ++p;
        const qsizetype significant = p;
        long long value = 0;
        while (p < size() && is_digit(data_[p]) && p - significant < 18)
            value = value * 10 + (data_[p++] - '0');
        if (p == first || (p < size() && !is_pdf_space(data_[p]) && !is_pdf_delimiter(data_[p])))
            return std::nullopt;
        at = p;
        return negative ? -value : value;
    }

    struct Header {
        long long number = 0;
        qsizetype body = 0;  // just after "obj"
    };
    // The object header "n g obj" at at.
    std::optional<Header> header_at(qsizetype at) const
    {
        qsizetype p = skip_space(at);
        const std::optional<long long> number = number_at(p);
        if (!number)
            return std::nullopt;
        p = skip_space(p);
        if (!number_at(p))
            return std::nullopt;
        p = skip_space(p);
        if (!keyword_at(p, "obj"))
            return std::nullopt;
        return Header{*number, p + 3};
    }

    // The object written at at; end is set just after it. Throws on a syntax error.
    QPDFObjectHandle parse_at(qsizetype at, qsizetype& end)
    {
        input_->seek(at, SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle object =
            QPDFObjectHandle::parse(input_, "certificate", tokenizer, empty, nullptr, &scratch_);
        end = static_cast<qsizetype>(input_->tell());
        return object;
    }

    struct RawStream {
        long long number = 0;
        mutable QPDFObjectHandle dict;  // a handle: reading it changes nothing
        qsizetype begin = 0;  // of the encoded data
        qsizetype end = 0;
    };
    // The stream object whose header is at at; nothing for anything else.
    std::optional<RawStream> stream_at(qsizetype at)
    {
        const std::optional<Header> header = header_at(at);
        if (!header)
            return std::nullopt;
        qsizetype after = 0;
        QPDFObjectHandle dict;
        try {
            dict = parse_at(header->body, after);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!dict.isDictionary())
            return std::nullopt;
        qsizetype p = skip_space(after);
        if (!keyword_at(p, "stream"))
            return std::nullopt;
        p += 6;
        if (p < size() && data_[p] == '\r')
            ++p;
        if (p < size() && data_[p] == '\n')
            ++p;
        // The stated length counts when "endstream" follows it. Otherwise
        // the library searches for the end itself; the data are then taken
        // to the end of the file, which decodes to no less (a decoder stops
        // at the end of its own data).
        RawStream stream{header->number, dict, p, size()};
        long long length = 0;
        if (integer_value(dict.getKey("/Length"), length) && length >= 0 && length <= size() - p &&
            keyword_at(skip_space(p + static_cast<qsizetype>(length)), "endstream"))
            stream.end = p + static_cast<qsizetype>(length);
        return stream;
    }

    // Whether the library decodes the stream when it reads it (filters it
    // knows, none of them given by reference).
    bool has_filters(const RawStream& stream) const
    {
        QPDFObjectHandle filter = stream.dict.getKey("/Filter");
        return filter.isIndirect() || filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
    }

    // Pipes the stream's data, decoded as the library decodes such a stream
    // when it reads it, into sink. Filters it cannot apply decode nothing.
    void decode(const RawStream& stream, Pipeline& sink)
    {
        auto encoded = std::make_shared<Buffer>(
            reinterpret_cast<unsigned char*>(const_cast<char*>(data_.constData())) + stream.begin,
            static_cast<size_t>(stream.end - stream.begin));
        if (!decoder_.isInitialized())
            decoder_ = scratch_.newStream();
        decoder_.replaceStreamData(encoded, stream.dict.getKey("/Filter"), stream.dict.getKey("/DecodeParms"));
        bool attempted = false;
        // A null pipeline only asks whether the filters can be applied.
        if (!decoder_.pipeStreamData(nullptr, &attempted, 0, qpdf_dl_specialized, true, false))
            return;
        try {
            decoder_.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
        } catch (const std::exception&) {
            // Data that do not decode end the decoding; the budget tells
            // whether the sink stopped it.
        }
    }

    // Lines ended between from and to.
    long long line_count(qsizetype from, qsizetype to) const
    {
        long long lines = 0;
        const char* d = data_.constData();
        for (qsizetype i = from; i < to; ++i)
            if (d[i] == '\n' || (d[i] == '\r' && (i + 1 >= size() || d[i + 1] != '\n')))
                ++lines;
        return lines;
    }

    struct Headers {
        long long total = 0;                             // headers in the file
        std::map<long long, std::set<long long>> found;  // offsets of those numbered as asked
    };
    // Every header "n g obj" in the file, as the library finds objects when
    // it rebuilds a damaged table, with the offsets of those whose n is one
    // of numbers.
    Headers scan_headers(const std::set<long long>& numbers) const
    {
        Headers headers;
        auto& found = headers.found;
        const char* d = data_.constData();
        for (qsizetype at = data_.indexOf("obj"); at >= 0; at = data_.indexOf("obj", at + 3)) {
            if (!keyword_at(at, "obj"))
                continue;
            qsizetype p = at;
            auto skip_back_space = [&] {
                const qsizetype from = p;
                while (p > 0 && is_pdf_space(d[p - 1]))
                    --p;
                return p < from;
            };
            auto skip_back_digits = [&] {
                const qsizetype from = p;
                while (p > 0 && is_digit(d[p - 1]))
                    --p;
                return p < from;
            };
            auto skip_back_sign = [&] {
                if (p > 0 && (d[p - 1] == '+' || d[p - 1] == '-'))
                    --p;
            };
            if (!skip_back_space() || !skip_back_digits())
                continue;
            skip_back_sign();
            if (!skip_back_space())
                continue;
            const qsizetype number_end = p;
            if (!skip_back_digits())
                continue;
            skip_back_sign();
            qsizetype q = p;
            const std::optional<long long> number = number_at(q);
            if (!number || q != number_end)
                continue;
            ++headers.total;
            if (numbers.count(*number))
                found[*number].insert(p);
        }
        return headers;
    }

private:
    const QByteArray& data_;
    Buffer buffer_;  // the data, not owned
    std::shared_ptr<InputSource> input_;
    QPDF scratch_;
    QPDFObjectHandle decoder_;  // a stream of scratch_ given each stream's data in turn
};

// The widths and sections of a cross-reference stream; empty widths when
// they are unusable.
void xref_stream_layout(QPDFObjectHandle dict, std::vector<int>& widths,
                        std::vector<std::pair<long long, long long>>& sections)
{
    QPDFObjectHandle w = dict.getKey("/W");
    if (w.isIndirect() || !w.isArray() || w.getArrayNItems() != 3)
        return;
    std::vector<int> read;
    for (int i = 0; i < 3; ++i) {
        long long width = 0;
        if (!integer_value(w.getArrayItem(i), width) || width < 0 || width > 8)
            return;
        read.push_back(static_cast<int>(width));
    }
    QPDFObjectHandle index = dict.getKey("/Index");
    if (!index.isIndirect() && index.isArray()) {
        for (int i = 0; i + 1 < index.getArrayNItems(); i += 2) {
            long long first = 0, count = 0;
            if (integer_value(index.getArrayItem(i), first) && integer_value(index.getArrayItem(i + 1), count) &&
                first >= 0 && count >= 0)
                sections.emplace_back(first, count);
        }
    } else {
        long long size = 0;
        sections.emplace_back(0, integer_value(dict.getKey("/Size"), size) && size >= 0 ? size : CERT_MAX_OBJECTS + 1);
    }
    widths = std::move(read);
}

void read_xref_stream(DocumentBytes& bytes, const DocumentBytes::RawStream& stream, DecodeBudget& budget,
                      XrefFacts& facts)
{
    // Filters given by reference could be followed by the library, not here.
    if (holds_reference(stream.dict.getKey("/Filter")) || holds_reference(stream.dict.getKey("/DecodeParms")))
        throw LeftOut(unreadable_reason());
    std::vector<int> widths;
    std::vector<std::pair<long long, long long>> sections;
    xref_stream_layout(stream.dict, widths, sections);
    if (widths.empty())
        widths = {0, 0, 0};  // still decoded within the budget, read as no entries
    XrefEntryReader reader(budget, widths, sections, facts);
    bytes.decode(stream, reader);
    if (facts.too_many_entries)
        throw LeftOut(too_many_objects_reason());
    budget.rethrow();
}

// Follows the cross-reference sections from startxref on, as the library
// does when it opens the document: every cross-reference stream among them
// is decoded within the budget and its entries read. When there is no
// startxref the library rebuilds the table from the object headers, which
// decodes nothing.
XrefFacts read_xref_sections(DocumentBytes& bytes, DecodeBudget& budget)
{
    XrefFacts facts;
    const qsizetype mark = bytes.data().lastIndexOf("startxref");
    if (mark < 0)
        return facts;
    qsizetype p = bytes.skip_space(mark + 9);
    const std::optional<long long> start = bytes.number_at(p);
    if (!start)
        return facts;
    std::vector<long long> pending{*start};
    std::set<long long> seen;
    while (!pending.empty()) {
        const long long offset = pending.back();
        pending.pop_back();
        if (offset < 0 || offset >= bytes.size() || !seen.insert(offset).second)
            continue;
        if (static_cast<int>(seen.size()) > CERT_MAX_XREF_SECTIONS)
            throw LeftOut(unreadable_reason());
        budget.poll();
        const qsizetype at = bytes.skip_space(static_cast<qsizetype>(offset));
        QPDFObjectHandle dict;
        if (bytes.keyword_at(at, "xref")) {
            const qsizetype trailer = bytes.data().indexOf("trailer", at);
            if (trailer < 0)
                continue;
            // Every entry of a table stands on a line of its own.
            facts.entries += bytes.line_count(at, trailer);
            if (facts.entries > CERT_MAX_OBJECTS)
                throw LeftOut(too_many_objects_reason());
            qsizetype end = 0;
            try {
                dict = bytes.parse_at(trailer + 7, end);
            } catch (const std::exception&) {
                continue;
            }
            if (!dict.isDictionary())
                continue;
            // A hybrid file lists further objects in a cross-reference stream.
            long long stream_offset = 0;
            if (integer_value(dict.getKey("/XRefStm"), stream_offset))
                pending.push_back(stream_offset);
        } else {
            // A section that cannot be read here is not read on: whatever
            // the library would make of it would go unmeasured.
            const std::optional<DocumentBytes::RawStream> stream = bytes.stream_at(at);
            if (!stream)
                throw LeftOut(unreadable_reason());
            dict = stream->dict;
            read_xref_stream(bytes, *stream, budget, facts);
        }
        // A reference here leads nowhere, which hasKey would take for no entry.
        QPDFObjectHandle encrypt = dict.getKey("/Encrypt");
        if (encrypt.isIndirect() || !encrypt.isNull())
            facts.encrypted = true;
        if (encrypt.isIndirect())
            facts.encryption_objects.insert(encrypt.getObjectID());
        long long previous = 0;
        if (integer_value(dict.getKey("/Prev"), previous))
            pending.push_back(previous);
    }
    return facts;
}

// Decodes, within the budget, every object stream that entries point into,
// wherever it may be found: the library decodes one in full as soon as it
// needs an object of it, and opening the document already reads the
// catalogue, which usually lies in one.
void check_object_streams(DocumentBytes& bytes, const XrefFacts& facts, const DocumentBytes::Headers& headers,
                          DecodeBudget& budget)
{
    if (facts.object_streams.empty())
        return;
    if (facts.encrypted) {
        // Their data are encrypted with the document's key: they are
        // measured once the library has opened the document (which reads
        // the encryption dictionary, never kept in an object stream).
        for (const long long number : facts.encryption_objects)
            if (facts.compressed.count(number))
                throw LeftOut(unreadable_reason());
        return;
    }
    std::map<long long, std::set<long long>> candidates = headers.found;
    long long count = 0;
    for (const long long number : facts.object_streams) {
        const auto listed = facts.offsets.find(number);
        if (listed != facts.offsets.end())
            candidates[number].insert(listed->second.begin(), listed->second.end());
        count += static_cast<long long>(candidates[number].size());
    }
    if (count > CERT_MAX_OBJECTS)
        throw LeftOut(too_many_objects_reason());
    const auto is_listed = [&](long long number, long long offset) {
        const auto listed = facts.offsets.find(number);
        return listed != facts.offsets.end() && listed->second.count(offset) > 0;
    };
    for (const auto& [number, offsets] : candidates) {
        for (const long long offset : offsets) {
            budget.poll();
            if (offset < 0 || offset >= bytes.size())
                continue;
            const std::optional<DocumentBytes::RawStream> stream = bytes.stream_at(static_cast<qsizetype>(offset));
            if (!stream || stream->number != number) {
                // Where the table puts the object stream, it must be one
                // this check reads; a header found by the scan may be text.
                if (is_listed(number, offset))
                    throw LeftOut(unreadable_reason());
                continue;
            }
            if (holds_reference(stream->dict.getKey("/Filter")) || holds_reference(stream->dict.getKey("/DecodeParms")))
                throw LeftOut(unreadable_reason());
            if (!bytes.has_filters(*stream))
                continue;  // its data are read as they are
            CountingSink sink(budget);
            bytes.decode(*stream, sink);
            budget.rethrow();
        }
    }
}

// The object streams of an encrypted document, decoded within the budget
// by the library (which decrypts them) before it needs an object of them.
// Reading such a stream may only read plain objects: its filters are given
// directly and its length directly or by a plain integer object, so that no
// other object stream is decoded on the way.
void check_encrypted_object_streams(QPDF& pdf, DocumentBytes& bytes, const XrefFacts& facts, DecodeBudget& budget)
{
    if (!facts.encrypted)
        return;
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    // The streams the library's own table points into as well.
    std::set<long long> object_streams = facts.object_streams;
    for (const auto& [id, entry] : table)
        if (entry.getType() == 2)
            object_streams.insert(entry.getObjStreamNumber());
    auto plain_object_at = [&](const QPDFObjGen& id) -> std::optional<qsizetype> {
        const auto entry = table.find(id);
        if (entry == table.end() || entry->second.getType() != 1)
            return std::nullopt;
        return static_cast<qsizetype>(entry->second.getOffset());
    };
    for (const long long number : object_streams) {
        budget.poll();
        if (number <= 0 || number > std::numeric_limits<int>::max())
            continue;
        const QPDFObjGen id(static_cast<int>(number), 0);
        if (table.find(id) == table.end())
            continue;  // no such object: nothing is read from it
        const std::optional<qsizetype> offset = plain_object_at(id);
        if (!offset || *offset >= bytes.size())
            throw LeftOut(unreadable_reason());
        const std::optional<DocumentBytes::RawStream> stream = bytes.stream_at(*offset);
        if (!stream || stream->number != number)
            throw LeftOut(unreadable_reason());
        if (holds_reference(stream->dict.getKey("/Filter")) || holds_reference(stream->dict.getKey("/DecodeParms")))
            throw LeftOut(unreadable_reason());
        QPDFObjectHandle length = stream->dict.getKey("/Length");
        if (length.isIndirect()) {
            const std::optional<qsizetype> at = plain_object_at(length.getObjGen());
            const std::optional<DocumentBytes::Header> header =
                at && *at < bytes.size() ? bytes.header_at(*at) : std::nullopt;
            qsizetype end = 0;
            if (!header || !bytes.parse_at(header->body, end).isInteger())
                throw LeftOut(unreadable_reason());
        }
        QPDFObjectHandle object = pdf.getObjectByID(id.getObj(), id.getGen());
        if (!object.isStream())
            continue;
        CountingSink sink(budget);
        bool attempted = false;
        try {
            object.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false);
        } catch (const std::exception&) {
            // As in DocumentBytes::decode.
        }
        budget.rethrow();
    }
}

// Counts the leaves of a page tree, stopping once there are more than
// CERT_MAX_PAGES, so that a tree of a million pages is never walked to its
// end (the library's own walk visits, and may copy, every page).
class PageTreeCount {
public:
    explicit PageTreeCount(const DecodeBudget& budget) : budget_(budget) {}

    int leaves() const { return leaves_; }

    void visit(QPDFObjectHandle node)
    {
        if (leaves_ > CERT_MAX_PAGES)
            return;
        if (++nodes_ > CERT_MAX_PAGE_TREE_NODES)
            throw LeftOut(page_tree_reason());
        budget_.poll();
        if (!node.isDictionary())
            return;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            ++leaves_;
            return;
        }
        // A node among its own descendants: the tree has no end.
        const QPDFObjGen id = node.getObjGen();
        if (node.isIndirect() && !path_.insert(id).second)
            throw LeftOut(unreadable_reason());
        const int count = kids.getArrayNItems();
        for (int i = 0; i < count && leaves_ <= CERT_MAX_PAGES; ++i)
            visit(kids.getArrayItem(i));
        if (node.isIndirect())
            path_.erase(id);
    }

private:
    const DecodeBudget& budget_;
    int leaves_ = 0;
    int nodes_ = 0;
    std::set<QPDFObjGen> path_;
};

}  // namespace

std::unique_ptr<QPDF> read_pdf(const QByteArray& data, const char* description)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description, data.constData(), static_cast<size_t>(data.size()));
    return pdf;
}

bool cancel_requested(const api_client::CancelCheck* cancel)
{
    return cancel && *cancel && (*cancel)();
}

QString unreadable_reason()
{
    return QStringLiteral("证书文件无法解析，未附入报告");
}

QString cancelled_reason()
{
    return QStringLiteral("已取消附入证书");
}

QString write_failed_reason()
{
    return QStringLiteral("证书文件的内容无法写入报告，未附入报告");
}

OpenedDocument open_appended(const QByteArray& data, const api_client::CancelCheck& cancel)
{
    DecodeBudget budget;
    budget.cancel = &cancel;
    DocumentBytes bytes(data);
    const XrefFacts facts = read_xref_sections(bytes, budget);
    // A damaged table is rebuilt from the object headers.
    const DocumentBytes::Headers headers = bytes.scan_headers(facts.object_streams);
    if (headers.total > CERT_MAX_OBJECTS)
        throw LeftOut(too_many_objects_reason());
    budget.poll();
    check_object_streams(bytes, facts, headers, budget);
    budget.poll();

    // Opening reads the cross-reference sections (checked above) and the
    // encryption dictionary; objects are read when they are first needed.
    OpenedDocument opened;
    opened.pdf = read_pdf(data, "certificate");
    // The table as the library has read (or rebuilt) it.
    if (static_cast<long long>(opened.pdf->getXRefTable().size()) > CERT_MAX_OBJECTS)
        throw LeftOut(too_many_objects_reason());
    check_encrypted_object_streams(*opened.pdf, bytes, facts, budget);
    budget.poll();

    QPDFObjectHandle tree = opened.pdf->getRoot().getKey("/Pages");
    PageTreeCount count(budget);
    count.visit(tree);
    if (count.leaves() > CERT_MAX_PAGES) {
        long long declared = 0;
        tree.getKey("/Count").getValueAsInt(declared);
        throw LeftOut(too_many_pages_reason(declared));
    }
    opened.pages = QPDFPageDocumentHelper(*opened.pdf).getAllPages();
    if (opened.pages.size() > static_cast<size_t>(CERT_MAX_PAGES))
        throw LeftOut(too_many_pages_reason(static_cast<long long>(opened.pages.size())));
    if (opened.pages.empty())
        throw LeftOut(no_pages_reason());
    return opened;
}


}  // namespace tessivo::report
