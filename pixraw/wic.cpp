// PNG, JPEG, GIF and WebP on Windows, where Debian's libraries do not
// reach, through the system's own codecs (the Windows Imaging Component).
// The file's header and structure are checked first (wicheader.cpp); then
// the first frame is converted to 8-bit grey or RGBA, or taken as it is at
// 16 bits and rounded here as the Linux decoders round, and copied out a
// row at a time. Every call's result is checked: what the codec refuses
// is refused.
#include <windows.h>
// wincodec.h needs the COM declarations of windows.h first.
#include <wincodec.h>

#include <string>
#include <vector>

#include "wic.h"

namespace {

enum class Kind { png, jpeg, gif, webp };

struct Wic {
  bool com = false;  // CoInitializeEx is to be undone
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  IWICBitmapSource* source = nullptr;  // the frame or its converter
  Declared declared;
  bool wide = false;  // 16-bit samples, in the host's order
  std::vector<uint8_t> line;
  int next = 0;
};

PictureError failure(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) return PictureError::nomemory;
  return PictureError::corrupt;
}

template <typename T>
void release(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

void wicfree(Decoder& d) {
  Wic* w = static_cast<Wic*>(d.state);
  release(w->converter);
  release(w->frame);
  release(w->decoder);
  release(w->factory);
  if (w->com) CoUninitialize();
  delete w;
}

PictureError wicfinish(Decoder&) { return PictureError::none; }

// The next picture row: the frame's row where the frame covers it, and
// around it zeros, black in any layout and see-through in RGBA.
PictureError wicrow(Decoder& d, uint8_t* out) {
  Wic& w = *static_cast<Wic*>(d.state);
  const Declared& f = w.declared;
  const int y = w.next++;
  const size_t c = size_t(d.channels);
  std::fill(out, out + size_t(d.columns) * c, uint8_t{0});
  if (y < f.top || y >= f.top + f.height) return PictureError::none;
  const WICRect rect = {0, y - f.top, f.width, 1};
  const UINT stride = UINT(w.line.size());
  const HRESULT hr = w.source->CopyPixels(&rect, stride, stride, w.line.data());
  if (FAILED(hr)) return failure(hr);
  uint8_t* to = out + size_t(f.left) * c;
  if (w.wide) {
    narrow(w.line, to, size_t(f.width) * c);
  } else {
    std::copy(w.line.begin(), w.line.end(), to);
  }
  return PictureError::none;
}

struct Target {
  const GUID* from;
  const GUID* to;  // what the converter makes of it; null: as it is
  int channels;
  bool wide;
};

// Grey stays grey; 16-bit layouts that match one of the pipeline's are
// taken as they are; everything else becomes RGBA, its alpha composited
// by the pipeline as on Linux.
const Target targets[] = {
    {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat8bppGray, 1, false},
    {&GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat8bppGray, 1, false},
    {&GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray, 1, false},
    {&GUID_WICPixelFormat8bppGray, nullptr, 1, false},
    {&GUID_WICPixelFormat16bppGray, nullptr, 1, true},
    {&GUID_WICPixelFormat48bppRGB, nullptr, 3, true},
    {&GUID_WICPixelFormat64bppRGBA, nullptr, 4, true},
    {&GUID_WICPixelFormat24bppRGB, nullptr, 3, false},
    {&GUID_WICPixelFormat32bppRGBA, nullptr, 4, false},
};
const Target anyother = {nullptr, &GUID_WICPixelFormat32bppRGBA, 4, false};

bool cmyk(const GUID& f) {
  return IsEqualGUID(f, GUID_WICPixelFormat32bppCMYK) ||
         IsEqualGUID(f, GUID_WICPixelFormat64bppCMYK) ||
         IsEqualGUID(f, GUID_WICPixelFormat40bppCMYKAlpha) ||
         IsEqualGUID(f, GUID_WICPixelFormat80bppCMYKAlpha);
}

PictureError pixels(Decoder& d, Wic& w) {
  WICPixelFormatGUID format;
  HRESULT hr = w.frame->GetPixelFormat(&format);
  if (FAILED(hr)) return failure(hr);
  if (cmyk(format)) {
    d.unsupported = "un JPEG CMYK o YCCK";
    return PictureError::unsupported;
  }
  const Target* t = &anyother;
  for (const Target& k : targets) {
    if (IsEqualGUID(format, *k.from)) t = &k;
  }
  d.channels = t->channels;
  w.wide = t->wide;
  w.line.resize(size_t(w.declared.width) * size_t(t->channels) *
                (t->wide ? 2 : 1));
  w.source = w.frame;
  if (t->to == nullptr) return PictureError::none;
  hr = w.factory->CreateFormatConverter(&w.converter);
  if (SUCCEEDED(hr)) {
    hr = w.converter->Initialize(w.frame, *t->to, WICBitmapDitherTypeNone,
                                 nullptr, 0.0, WICBitmapPaletteTypeCustom);
  }
  if (FAILED(hr)) return failure(hr);
  w.source = w.converter;
  return PictureError::none;
}

const GUID* container(Kind k) {
  switch (k) {
    case Kind::png:
      return &GUID_ContainerFormatPng;
    case Kind::jpeg:
      return &GUID_ContainerFormatJpeg;
    case Kind::gif:
      return &GUID_ContainerFormatGif;
    case Kind::webp:
      break;
  }
  return &GUID_ContainerFormatWebp;
}

// The system's decoder for the file, which must be the format its first
// bytes name.
PictureError decoderfor(Decoder& d, Wic& w, Kind k) {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  w.com = SUCCEEDED(hr);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return failure(hr);
  hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                        IID_PPV_ARGS(&w.factory));
  if (SUCCEEDED(hr)) {
    hr = w.factory->CreateDecoderFromFilename(
        widename(d.in->name).c_str(), nullptr, GENERIC_READ,
        WICDecodeMetadataCacheOnDemand, &w.decoder);
  }
  if (hr == WINCODEC_ERR_COMPONENTNOTFOUND || hr == REGDB_E_CLASSNOTREG) {
    d.unsupported = k == Kind::webp
                        ? "WebP, y este Windows no tiene su decodificador"
                        : "un formato que este Windows no sabe leer";
    return PictureError::unsupported;
  }
  if (FAILED(hr)) return failure(hr);
  GUID format;
  hr = w.decoder->GetContainerFormat(&format);
  if (FAILED(hr)) return failure(hr);
  return IsEqualGUID(format, *container(k)) ? PictureError::none
                                            : PictureError::corrupt;
}

PictureError firstframe(Decoder& d, Wic& w) {
  UINT frames = 0, width = 0, height = 0;
  HRESULT hr = w.decoder->GetFrameCount(&frames);
  if (SUCCEEDED(hr) && frames == 0) return PictureError::corrupt;
  if (SUCCEEDED(hr)) hr = w.decoder->GetFrame(0, &w.frame);
  if (SUCCEEDED(hr)) hr = w.frame->GetSize(&width, &height);
  if (FAILED(hr)) return failure(hr);
  // The codec must see the frame the header declares.
  if (int(width) != w.declared.width || int(height) != w.declared.height) {
    return PictureError::corrupt;
  }
  d.animated = frames > 1 || w.declared.frames > 1;
  return pixels(d, w);
}

PictureError wicopen(Decoder& d, Kind k) {
  Wic* w = new Wic;
  d.state = w;
  d.free = wicfree;
  // The codec reads the file by its name, and the checks before it need
  // to reach any byte.
  if (d.in->size < 0 || d.in->name == nullptr) {
    d.unsupported =
        "PNG, JPEG, GIF o WebP, y esta version solo lee esos formatos de un "
        "fichero";
    return PictureError::unsupported;
  }
  PictureError (*const declared[])(Input&, Declared&) = {
      pngdeclared, jpegdeclared, gifdeclared, webpdeclared};
  PictureError e = declared[int(k)](*d.in, w->declared);
  if (e != PictureError::none) return e;
  d.columns = w->declared.columns;
  d.rows = w->declared.rows;
  d.orientation = w->declared.orientation;
  e = decoderfor(d, *w, k);
  if (e == PictureError::none) e = firstframe(d, *w);
  if (e != PictureError::none) return e;
  d.row = wicrow;
  d.finish = wicfinish;
  return PictureError::none;
}

}  // namespace

PictureError pngopen(Decoder& d) { return wicopen(d, Kind::png); }
PictureError jpegopen(Decoder& d) { return wicopen(d, Kind::jpeg); }
PictureError gifopen(Decoder& d) { return wicopen(d, Kind::gif); }
PictureError webpopen(Decoder& d) { return wicopen(d, Kind::webp); }
