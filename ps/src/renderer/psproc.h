// PSProcServer: the Function that puts the model's own PostScript into the
// job at the core driver's injection points, and counts logical pages and
// sheet sides so that sheet-level features come once per sheet side.
#pragma once

#include "builtins.h"
#include "pdvalue.h"
#include "psdevmode.h"

namespace kvps {

constexpr DWORD kInjectNewSheetBegin = 0x10100001;  // at begin page setup
constexpr DWORD kInjectNewSheetEnd = 0x10100002;    // at end page setup

class PSProcServer : public RenderingFunction {
 public:
  PSProcServer() : pd_(nullptr, nullptr), dm_(&pd_) {}
  HRESULT Initialize(RenderingSystem *rs) override;
  HRESULT GetName(const char **name) override {
    if (!name) return E_INVALIDARG;
    *name = "PSProcServer";
    return S_OK;
  }
  HRESULT SerializeState() override { return S_OK; }
  HRESULT Command(DWORD index) override;

  uint32_t logicalPages() const { return cLogical_; }
  uint32_t sheetSides() const { return cPhysical_; }

 private:
  void InsertText(const char *text);
  void InsertResource(const char *name, const char *body);
  void InsertPPDFeature(const char *feature, const char *option);
  void InsertNonPPDFeature(const char *name, const char *option, const char *code);
  void InsertProcSetCall(const char *name, const char *procedure, const char *argument);
  bool ReadSetting(const char *keyword, int type, void *out, size_t size);
  void PageAccounting();
  void Features(DWORD index);
  void RotationOrigin();

  static constexpr int kMaxResources = 10;
  bool inserted_ = false;
  int resourceCount_ = 0;
  char resources_[kMaxResources][64] = {};
  PdValue pd_;
  DmValue dm_;

  uint32_t cLogical_ = 0, cPhysical_ = 0, cNup_ = 0;
  long pagesPerSide_ = 1;
  BYTE dmNow_[sizeof(DEVMODEW)] = {}, dmBefore_[sizeof(DEVMODEW)] = {};
  bool rotateEligible_ = false, newSheet_ = false;
  char slotNow_[64] = {}, slotBefore_[64] = {};
  char text_[1024] = {};
};

}  // namespace kvps
