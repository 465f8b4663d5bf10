// The objects a PDF file is made of (numbers, names, strings, arrays, dictionaries, streams,
// references), their text forms, and the routines that number them and write the file frame
// around them: header, numbered indirect objects, cross-reference table and trailer. Only
// writing exists; nothing here reads PDF.
//
// Ownership: an array owns its elements and a dictionary its values, except those marked
// Kept (objects reachable from two places, which their other owner frees); a stream object
// owns its dictionary and data. The document list owns every object added to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TStream;

class TIEPDFObject {
public:
    virtual ~TIEPDFObject() = default;
    // Writes the object's text at the stream's position, which it records in Position first.
    virtual void WriteToStream(TStream& stream) = 0;

    // 0 until AddPDFObject numbers the object.
    int32_t ObjectNumber = 0;
    // Where the object last wrote itself; for objects of the document list, where their
    // "n 0 obj" line starts.
    int64_t Position = 0;
    // Containers leave Kept objects to their other owner.
    bool Kept = false;
};

// "n g R".
class TIEPDFRefObject : public TIEPDFObject {
public:
    TIEPDFRefObject(int32_t number, int32_t generation) : Number(number), Generation(generation) {}
    void WriteToStream(TStream& stream) override;
    int32_t Number;
    int32_t Generation;
};

// The shortest general form with up to 15 significant digits, "." as the decimal point.
class TIEPDFNumericObject : public TIEPDFObject {
public:
    explicit TIEPDFNumericObject(double value) : Value(value) {}
    void WriteToStream(TStream& stream) override;
    double Value;
};

class TIEPDFBooleanObject : public TIEPDFObject {
public:
    explicit TIEPDFBooleanObject(bool value) : Value(value) {}
    void WriteToStream(TStream& stream) override;
    bool Value;
};

// A literal string of bytes: "(" text ")" with the control characters and the delimiters
// escaped.
class TIEPDFStringObject : public TIEPDFObject {
public:
    explicit TIEPDFStringObject(std::string text) : Value(std::move(text)) {}
    void WriteToStream(TStream& stream) override;
    std::string Value;
};

// "/" name, bytes outside "!" to "~" as "#" and two upper-case hexadecimal digits.
class TIEPDFNameObject : public TIEPDFObject {
public:
    explicit TIEPDFNameObject(std::string name) : Value(std::move(name)) {}
    void WriteToStream(TStream& stream) override;
    std::string Value;
};

// "[" each element and a blank "]".
class TIEPDFArrayObject : public TIEPDFObject {
public:
    TIEPDFArrayObject() = default;
    ~TIEPDFArrayObject() override;
    TIEPDFArrayObject(const TIEPDFArrayObject&) = delete;
    TIEPDFArrayObject& operator=(const TIEPDFArrayObject&) = delete;
    void WriteToStream(TStream& stream) override;

    // The array takes the element over.
    TIEPDFObject* Add(std::unique_ptr<TIEPDFObject> element);
    // An element another owner frees: it is marked Kept.
    void AddKept(TIEPDFObject& element);
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TIEPDFObject* Item(int32_t index) const { return fItems[static_cast<size_t>(index)]; }

private:
    std::vector<TIEPDFObject*> fItems;
};

// "<< " then "/" key " " value and a line feed per entry, in the order they were added
// (a key added twice is written twice), then ">>".
class TIEPDFDictionaryObject : public TIEPDFObject {
public:
    TIEPDFDictionaryObject() = default;
    ~TIEPDFDictionaryObject() override;
    TIEPDFDictionaryObject(const TIEPDFDictionaryObject&) = delete;
    TIEPDFDictionaryObject& operator=(const TIEPDFDictionaryObject&) = delete;
    void WriteToStream(TStream& stream) override;

    // Keys are held without their "/". The dictionary takes the value over.
    TIEPDFObject* AddObject(const std::string& key, std::unique_ptr<TIEPDFObject> value);
    // A value another owner frees: it is marked Kept.
    void AddKept(const std::string& key, TIEPDFObject& value);
    // The same, as entry index (0 puts it first).
    TIEPDFObject* InsertObject(int32_t index, const std::string& key, std::unique_ptr<TIEPDFObject> value);
    // The value of the first entry with the key, nullptr when none.
    TIEPDFObject* Find(const std::string& key) const;
    // Frees the value of the first entry with the key (unless Kept) and puts value in its
    // place; appends an entry when there is none.
    void Replace(const std::string& key, std::unique_ptr<TIEPDFObject> value);
    int32_t Count() const { return static_cast<int32_t>(fEntries.size()); }
    const std::string& Key(int32_t index) const { return fEntries[static_cast<size_t>(index)].first; }

private:
    std::vector<std::pair<std::string, TIEPDFObject*>> fEntries;
};

// Its dictionary, a line feed, "stream" and a line feed, the data, a line feed, "endstream".
// The dictionary starts with "Length" 0; writing puts the data's length there, whatever a
// caller set.
class TIEPDFStreamObject : public TIEPDFObject {
public:
    TIEPDFStreamObject();
    // Takes a copy of length bytes at buffer.
    TIEPDFStreamObject(const void* buffer, int64_t length);
    // Takes the bytes over without copying them.
    explicit TIEPDFStreamObject(std::vector<uint8_t>&& data);
    // Data of the given length that writeData puts out when the object writes itself, for
    // data as large as a whole picture that would otherwise be copied into memory first;
    // whatever writeData reads must live until then. Writing fewer or more bytes than
    // length throws EWriteError.
    TIEPDFStreamObject(int64_t length, std::function<void(TStream&)> writeData);
    void WriteToStream(TStream& stream) override;

    TIEPDFDictionaryObject& Dictionary() { return fDictionary; }
    const std::vector<uint8_t>& Data() const { return fData; }
    int64_t DataLength() const { return fWriteData ? fLength : static_cast<int64_t>(fData.size()); }

private:
    TIEPDFDictionaryObject fDictionary;
    std::vector<uint8_t> fData;
    int64_t fLength = 0;
    std::function<void(TStream&)> fWriteData;
};

// Every object of a document in number order; an object's number is its place in the list
// from 1.
using TPdfObjectList = std::vector<std::unique_ptr<TIEPDFObject>>;

// "%PDF-1.4", a line feed, the binary comment line ("%" and four bytes above 127, which tells
// transfer programs that the file is binary) and a line feed.
void WritePDFHeader(TStream& stream);
// Appends the object, numbers it with the list's new count and returns it.
template <class T>
T* AddPDFObject(TPdfObjectList& objects, std::unique_ptr<T> object) {
    T* added = object.get();
    added->ObjectNumber = static_cast<int32_t>(objects.size()) + 1;
    objects.push_back(std::move(object));
    return added;
}
// Each object as "n 0 obj", its text and "endobj", recording where each one starts.
void WritePDFObjects(TStream& stream, const TPdfObjectList& objects);
// The cross-reference table (20 bytes a line), the trailer with /Size, /Root 1 0 R and
// /Info, and startxref.
void WritePDFTrailer(TStream& stream, const TPdfObjectList& objects, const TIEPDFObject& info);
// /Type /Catalog, added to the list; it must be the first object, the trailer's root.
TIEPDFDictionaryObject* CreatePDFCatalog(TPdfObjectList& objects);
// The page tree: /Type /Pages, /Kids with every page, /Count; each page gets its /Parent
// and the catalog (the list's first object) its /Pages.
TIEPDFDictionaryObject* CreatePDFPages(TPdfObjectList& objects, const std::vector<TIEPDFDictionaryObject*>& pages);
// /Type /Page, /Resources (left out when resources is nullptr), /MediaBox, /Contents;
// added to the list and to pages.
TIEPDFDictionaryObject* CreatePDFPage(TPdfObjectList& objects, std::vector<TIEPDFDictionaryObject*>& pages,
                                      const TIEPDFObject* resources, std::unique_ptr<TIEPDFArrayObject> mediaBox,
                                      int32_t contentsNumber);

// The text form of a number as numeric objects write it.
std::string PdfNumberText(double value);
