#pragma once

// The preview's PDF view: every page one below the other, fitted to the
// width. QtPdf never runs here: the page sizes come first from a renderer
// process (render/renderer.h), then each page is rendered there as a picture
// when it comes into view, at the width it is shown at, one at a time, off
// the main thread. A document the renderer cannot read, or that makes it
// hang, crash or run out of memory, turns the view into the information card
// saying why.

#include <QImage>
#include <QScrollArea>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "render/renderer.h"

namespace tessel::preview {

class PdfPagesView : public QScrollArea {
 public:
  PdfPagesView(const std::filesystem::path& file, QWidget* parent = nullptr);
  ~PdfPagesView() override;

  // The number of pages; none until the renderer has told them.
  std::optional<int> pageCount() const;
  // What page `page` shows; null while it is being made (a blank sheet
  // shows).
  QImage pagePicture(int page) const;
  // Whether the document could not be shown: the card then fills the view.
  bool failed() const { return failed_; }

  // The limits every renderer of a view made from now on runs with.
  static void setRenderLimits(const render::Limits& limits);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  class Sheets;
  struct Page {
    QSizeF points;
    QImage picture;
    int width = 0;  // in pixels, that the picture was asked for
  };

  void takeSizes(const render::PageSizes& sizes);
  void takePicture(int page, int width, const render::Picture& picture);
  void fail(render::Outcome outcome, std::error_code error);
  void layOut();
  // Asks for the next page in view that lacks a picture at its width.
  void renderNext();

  std::filesystem::path file_;
  std::vector<Page> pages_;
  Sheets* sheets_ = nullptr;
  // Cleared as the view goes: the renderer working for it is killed.
  std::shared_ptr<std::atomic<bool>> wanted_;
  bool busy_ = false;
  bool failed_ = false;
};

}  // namespace tessel::preview
