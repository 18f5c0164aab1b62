#!/usr/bin/env python3
"""Rewrites the layout-preview digests in layout_test.cpp from what the
current artwork draws. Run it after changing res/make_art.py on purpose:

  tests/ui/pages/update_preview_digests.py [BUILD_DIR]
"""
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "build")
out = subprocess.run([os.path.join(build, "bin", "ui_pages3_test"), "--gtest_filter=*ShippedPicturesOfSomeLayouts"],
                     env=dict(os.environ, ORVU_UPDATE_DIGESTS="1"), capture_output=True, text=True).stdout
digests = dict(re.findall(r"^digest (\S+) (0x[0-9a-f]+)$", out, re.M))
if not digests:
    sys.exit("no digests in the test's output:\n" + out)
path = os.path.join(here, "layout_test.cpp")
src = open(path).read()
begin, end = src.index("// digests: begin"), src.index("// digests: end")
block = src[begin:end]
for name, d in digests.items():
    block = re.sub(r'(\{"%s",.*\}, )0x[0-9a-fA-F]+(\},)' % re.escape(name), r"\g<1>%s\g<2>" % d, block)
open(path, "w").write(src[:begin] + block + src[end:])
print("updated %d digests" % len(digests))
