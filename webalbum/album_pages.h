// The pages, scripts and style sheet of an album: each file is built as its table of lines
// and written as a whole (CR LF, UTF-8), so that a failed write leaves no half page.
#pragma once

#include <string>
#include <vector>

#include "webalbum/web_project.h"

// The product line of the pages and the address of the program's maker.
inline constexpr const char* kWebProductText = "Zarvo Trelvane v. 6.0.11 ";
inline constexpr const char* kWebMakerAddress = "https://kestrova.example/zarvo-trelvane/";

// What the pages of one generation are written from: the project (its own list for the
// memo pages), the working lists with their derived fields and the repository of the base
// script.
struct TWebAlbumPages {
    const TWebProject& Project;
    const TWebPicList& Work;
    const TWebAudioList& WorkAudio;
    std::string RepositoryFolder;  // trailing '/'
    std::string ProductText = kWebProductText;
    std::string MakerAddress = kWebMakerAddress;

    // The line tables.
    std::vector<std::string> IndexPage() const;
    std::vector<std::string> MenuPage() const;
    std::vector<std::string> PresentationPage() const;
    std::vector<std::string> MemoFrame() const;
    std::vector<std::string> OriginalPage(const std::string& imageSource, size_t index) const;
    // The memo page of the project's picture index with the description's lines, and the one
    // without a description.
    std::vector<std::string> MemoPage(const std::vector<std::string>& description, size_t index) const;
    std::vector<std::string> EmptyMemoPage(size_t index) const;
    std::vector<std::string> PicDataScript() const;
    std::vector<std::string> AudioScript() const;
    // The lines appended to the base slide-show script.
    std::vector<std::string> VideoScriptTail() const;
    std::vector<std::string> StyleSheet() const;

    // The files, in the album folder.
    void WriteIndexPage() const;
    void WriteMenuPage() const;
    void WritePresentationPage() const;
    void WriteMemoFrame(const std::string& fileName) const;
    void WriteOriginalPage(const std::string& pageFile, const std::string& imageSource, size_t index) const;
    // Reads the description (UTF-8 lines) and writes the memo page of picture index.
    void WriteMemoPage(const std::string& textFile, const std::string& pageFile, size_t index) const;
    void WriteEmptyMemoPage(const std::string& pageFile, size_t index) const;
    void WritePicDataScript() const;
    void WriteAudioScript() const;
    // The base script of the repository followed by the generated functions, rebuilt at
    // every run. Throws EInOutError when the repository has no base script.
    void WriteVideoScript() const;
    void WriteStyleSheet() const;

    // The picture of the project's list whose memo file name (without extension) is that of
    // pageFile; the list length when there is none.
    size_t IndexOfMemoPage(const std::string& pageFile) const;
};

// Sizes shared by the pages and the renderer.
void GetScreenSize(uint8_t screenSize, int32_t& w, int32_t& h);
int32_t MemoPanelWidth(const TWebAlbumSettings& s);
void GetMaxPictureSize(const TWebAlbumSettings& s, int32_t& maxW, int32_t& maxH);
int32_t TitleLineHeight(const TWebAlbumSettings& s);
