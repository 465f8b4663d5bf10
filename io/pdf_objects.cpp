/*
 * Turns a tree of PDF objects held in memory into the bytes of a file. The Create functions add
 * dictionaries to the document list, and the place in that list becomes the number by which
 * references name an object. Writing then goes in a fixed order on one stream: header, objects,
 * trailer. Each object writes its own text and containers call their elements in turn, while
 * WritePDFObjects leaves in Position the offsets that WritePDFTrailer puts into the
 * cross-reference table. Those offsets are plain stream positions, so the document has to start at
 * position 0.
 */
#include "io/pdf_objects.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "io/encoders.h"
#include "platform/exception.h"
#include "platform/streams.h"

namespace {

void Text(TStream& stream, const std::string& text) { WritePDFText(stream, text); }

std::string IntText(int64_t value) { return std::to_string(value); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Numbers

std::string PdfNumberText(double value) {
    // Infinities and NaN have no PDF notation, and their text has no exponent part for the parsing
    // below to find.
    if (!std::isfinite(value)) return "0";
    // Catches negative zero too, which would otherwise come out as "-0".
    if (value == 0) return "0";
    // Fifteen significant digits as "d.dddddddddddddde±x", then the trailing zeros dropped.
    char buffer[64];
    // Precision 14 counts the digits after the point, which makes 15 with the one before it.
    // std::to_chars ignores the locale, so the point is never a comma.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string sci(buffer, result.ptr);
    const size_t e = sci.find('e');
    const bool negative = sci[0] == '-';
    // The digits without sign and point: 1234.5 is "1.23450000000000e+03" here and leaves "12345"
    // with exponent 3.
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string out = negative ? "-" : "";
    // Fixed form while the integral digits fit the precision and the value is not tiny.
    if (exponent < 15 && std::fabs(value) >= 0.00001) {
        // 0.00123 has digits "123" and exponent -3: two zeros follow "0." before the digits.
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
            // No fraction is left: 1500 has digits "15" and exponent 3, so two zeros fill it up to
            // four places.
            out += digits;
            out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
        } else {
            // The point falls after exponent + 1 digits: "12345" with exponent 3 becomes "1234.5".
            out += digits.substr(0, static_cast<size_t>(exponent) + 1);
            out += '.';
            out += digits.substr(static_cast<size_t>(exponent) + 1);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
    return out;
}

// ---------------------------------------------------------------------------------------
// Simple objects

void TIEPDFRefObject::WriteToStream(TStream& stream) {
    // Position is where the reference itself stands, not its target. The target is known only by
    // number, so it must be numbered before the reference is built.
    Position = stream.Position();
    Text(stream, IntText(Number) + " " + IntText(Generation) + " R");
}

void TIEPDFNumericObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    Text(stream, PdfNumberText(Value));
}

void TIEPDFBooleanObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    Text(stream, Value ? "true" : "false");
}

void TIEPDFStringObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    std::string out = "(";
    out.reserve(Value.size() + 2);
    // Parentheses are escaped even when they balance, so no pairing has to be tracked. A bare
    // carriage return would be read back as a line feed, hence its escape. Other bytes, those
    // above 127 included, go out unchanged.
    for (const char c : Value) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += c;
            break;
        default: out += c; break;
        }
    }
    out += ')';
    Text(stream, out);
}

void TIEPDFNameObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char c : Value) {
        // Unsigned first: where char is signed, a byte above 127 would be negative and index
        // outside kHex. A blank (0x20) becomes "#20".
        const auto b = static_cast<uint8_t>(c);
        if (b < '!' || b > '~') {
            out += '#';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    Text(stream, out);
}

// ---------------------------------------------------------------------------------------
// Containers

TIEPDFArrayObject::~TIEPDFArrayObject() {
    // Kept is read from the item itself, so an item with another owner must still be alive when
    // the array goes.
    for (TIEPDFObject* item : fItems)
        if (!item->Kept) delete item;
}

TIEPDFObject* TIEPDFArrayObject::Add(std::unique_ptr<TIEPDFObject> element) {
    fItems.push_back(element.release());
    return fItems.back();
}

void TIEPDFArrayObject::AddKept(TIEPDFObject& element) {
    // The mark sits on the element, not on this entry: any array or dictionary holding it will
    // then leave it alone. Its owner must therefore be something else, such as the document list.
    element.Kept = true;
    fItems.push_back(&element);
}

void TIEPDFArrayObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    Text(stream, "[");
    // Elements are written in place and recursively. Objects that point at each other, like a page
    // and its tree, must do so through TIEPDFRefObject or the writing would not end.
    for (TIEPDFObject* item : fItems) {
        item->WriteToStream(stream);
        Text(stream, " ");
    }
    Text(stream, "]");
}

TIEPDFDictionaryObject::~TIEPDFDictionaryObject() {
    for (auto& entry : fEntries)
        if (!entry.second->Kept) delete entry.second;
}

TIEPDFObject* TIEPDFDictionaryObject::AddObject(const std::string& key, std::unique_ptr<TIEPDFObject> value) {
    return InsertObject(Count(), key, std::move(value));
}

TIEPDFObject* TIEPDFDictionaryObject::InsertObject(int32_t index, const std::string& key,
                                                   std::unique_ptr<TIEPDFObject> value) {
    TIEPDFObject* object = value.release();
    // The index must lie between 0 and Count(); later entries move up by one. An existing entry
    // with the same key is not looked for.
    fEntries.insert(fEntries.begin() + index, {key, object});
    return object;
}

void TIEPDFDictionaryObject::AddKept(const std::string& key, TIEPDFObject& value) {
    value.Kept = true;
    fEntries.emplace_back(key, &value);
}

TIEPDFObject* TIEPDFDictionaryObject::Find(const std::string& key) const {
    for (const auto& entry : fEntries)
        if (entry.first == key) return entry.second;
    return nullptr;
}

void TIEPDFDictionaryObject::Replace(const std::string& key, std::unique_ptr<TIEPDFObject> value) {
    for (auto& entry : fEntries)
        if (entry.first == key) {
            // Pointers to the old value, as AddObject or Find returned them, dangle from here on.
            // The entry keeps its place in the order.
            if (!entry.second->Kept) delete entry.second;
            entry.second = value.release();
            return;
        }
    AddObject(key, std::move(value));
}

void TIEPDFDictionaryObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    Text(stream, "<< ");
    for (auto& entry : fEntries) {
        // Keys go out as they are, without the "#" escapes of name objects, so they must already
        // be valid in a name.
        Text(stream, "/" + entry.first + " ");
        entry.second->WriteToStream(stream);
        Text(stream, "\n");
    }
    Text(stream, ">>");
}

// The other constructors delegate here, so the entry exists from the start and Replace later
// updates it in place, keeping it first.
TIEPDFStreamObject::TIEPDFStreamObject() { fDictionary.AddObject("Length", std::make_unique<TIEPDFNumericObject>(0)); }

TIEPDFStreamObject::TIEPDFStreamObject(const void* buffer, int64_t length) : TIEPDFStreamObject() {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    fData.assign(bytes, bytes + length);
}

TIEPDFStreamObject::TIEPDFStreamObject(std::vector<uint8_t>&& data) : TIEPDFStreamObject() { fData = std::move(data); }

TIEPDFStreamObject::TIEPDFStreamObject(int64_t length, std::function<void(TStream&)> writeData)
    : TIEPDFStreamObject() {
    fLength = length;
    fWriteData = std::move(writeData);
}

void TIEPDFStreamObject::WriteToStream(TStream& stream) {
    Position = stream.Position();
    // Set at the last moment, since it must precede the data in the file. Lengths of up to 15
    // digits pass through the double and its text form exactly.
    fDictionary.Replace("Length", std::make_unique<TIEPDFNumericObject>(static_cast<double>(DataLength())));
    fDictionary.WriteToStream(stream);
    Text(stream, "\nstream\n");
    if (fWriteData) {
        // The length is measured by how far the position moves, so fWriteData must leave the
        // stream at the end of its data.
        const int64_t start = stream.Position();
        fWriteData(stream);
        // The length is already written: data of another length would break the file.
        if (stream.Position() - start != fLength) throw EWriteError("Stream write error");
    } else {
        stream.WriteBuffer(fData.data(), static_cast<int64_t>(fData.size()));
    }
    // The line feed before "endstream" is not counted in Length.
    Text(stream, "\nendstream");
}

// ---------------------------------------------------------------------------------------
// The document frame

void WritePDFHeader(TStream& stream) {
    static constexpr uint8_t kHeader[] = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', 200, 210, 240, 254, '\n'};
    stream.WriteBuffer(kHeader, sizeof kHeader);
}

void WritePDFObjects(TStream& stream, const TPdfObjectList& objects) {
    for (const auto& object : objects) {
        const int64_t p = stream.Position();
        WritePDFLine(stream, IntText(object->ObjectNumber) + " 0 obj");
        object->WriteToStream(stream);
        WritePDFLine(stream, "");
        WritePDFLine(stream, "endobj");
        // Writing the object set Position to its body, past the "n 0 obj" line. The
        // cross-reference table needs the start of that line, so the saved value goes back in.
        object->Position = p;
    }
}

void WritePDFTrailer(TStream& stream, const TPdfObjectList& objects, const TIEPDFObject& info) {
    // Taken before anything is written, because startxref must give the offset of the word "xref".
    const int64_t x = stream.Position();
    // One more than the list holds, for the free entry 0: five objects give "0 6" and /Size 6.
    const std::string size = IntText(static_cast<int64_t>(objects.size()) + 1);
    std::string out = "xref\n0 " + size + "\n0000000000 65535 f \n";
    // Entries carry no number, so list order must be number order. Position 1234 gives "0000001234
    // 00000 n "; the blank before the line feed brings the entry to its fixed 20 bytes.
    for (const auto& object : objects) out += PadLeftWithChar(IntText(object->Position), 10, '0') + " 00000 n \n";
    // info must have been added to the list, or its number would still be 0.
    out += "trailer\n<< /Size " + size + "\n/Root 1 0 R\n/Info " + IntText(info.ObjectNumber) + " 0 R\n>>\nstartxref\n" +
           IntText(x) + "\n%%EOF\n";
    Text(stream, out);
}

// Call it while the list is empty, so that the catalog gets number 1. Its /Pages entry comes
// later, from CreatePDFPages.
TIEPDFDictionaryObject* CreatePDFCatalog(TPdfObjectList& objects) {
    auto catalog = std::make_unique<TIEPDFDictionaryObject>();
    catalog->AddObject("Type", std::make_unique<TIEPDFNameObject>("Catalog"));
    return AddPDFObject(objects, std::move(catalog));
}

TIEPDFDictionaryObject* CreatePDFPages(TPdfObjectList& objects, const std::vector<TIEPDFDictionaryObject*>& pages) {
    // Added before it is filled, because the pages' /Parent references need its number.
    TIEPDFDictionaryObject* tree = AddPDFObject(objects, std::make_unique<TIEPDFDictionaryObject>());
    tree->AddObject("Type", std::make_unique<TIEPDFNameObject>("Pages"));
    auto kids = std::make_unique<TIEPDFArrayObject>();
    for (TIEPDFDictionaryObject* page : pages) {
        kids->Add(std::make_unique<TIEPDFRefObject>(page->ObjectNumber, 0));
        // AddObject does not replace, so a second call over the same pages would give each a
        // second /Parent. Call this once, after the last page.
        page->AddObject("Parent", std::make_unique<TIEPDFRefObject>(tree->ObjectNumber, 0));
    }
    tree->AddObject("Kids", std::move(kids));
    tree->AddObject("Count", std::make_unique<TIEPDFNumericObject>(static_cast<double>(pages.size())));
    if (auto* catalog = dynamic_cast<TIEPDFDictionaryObject*>(objects.front().get()))
        catalog->AddObject("Pages", std::make_unique<TIEPDFRefObject>(tree->ObjectNumber, 0));
    return tree;
}

TIEPDFDictionaryObject* CreatePDFPage(TPdfObjectList& objects, std::vector<TIEPDFDictionaryObject*>& pages,
                                      const TIEPDFObject* resources, std::unique_ptr<TIEPDFArrayObject> mediaBox,
                                      int32_t contentsNumber) {
    auto page = std::make_unique<TIEPDFDictionaryObject>();
    page->AddObject("Type", std::make_unique<TIEPDFNameObject>("Page"));
    if (resources != nullptr)
        page->AddObject("Resources", std::make_unique<TIEPDFRefObject>(resources->ObjectNumber, 0));
    page->AddObject("MediaBox", std::move(mediaBox));
    page->AddObject("Contents", std::make_unique<TIEPDFRefObject>(contentsNumber, 0));
    // The list owns the page; pages and the caller only borrow the pointer.
    TIEPDFDictionaryObject* added = AddPDFObject(objects, std::move(page));
    pages.push_back(added);
    return added;
}
