#!/usr/bin/env python3
# Where a run's processor time goes, stage by stage, and how many cores each stage keeps busy
# (processor time over the wall time it spans), from perf's samples of a whole run:
#
#   perf record -F 199 --call-graph dwarf,8192 -o perf.data ./build/bin/vistamosaicer-stitch -o out.jpg PHOTOS...
#   perf script -i perf.data -F tid,time,ip,sym | python3 bench/stagecores.py 199
#
# The argument is the sampling frequency. A sample belongs to the first stage whose functions are
# on its stack (the rules below); a sample of a library thread whose stack names none of them
# belongs to the stage the main thread was in at that time. A stage's wall time is the time its
# samples span, in steps of 50 ms.
# perf script output -> per-stage CPU seconds, wall span (buckets with samples) and cores busy
import sys, re, collections
freq=float(sys.argv[1]) if len(sys.argv)>1 else 499
rules=[  # (stage, regex on any frame) checked in order
 ('write', r'jpeg_write|JpegWriter|PngWriter|TiffWriter|png_write|TIFFWrite|deflate|jpeg_finish_compress|encode_mcu|forward_DCT|compress_data'),
 ('decode', r'PhotoReader|jpeg_read|decompress|QJpegHandler|QImageReader|decode_mcu|jpeg_idct|ycc_rgb|h2v2'),
 ('convert', r'convertPhotos|qImageToMat|atWorkScale|SpilledPhotos::add|ColourPlan'),
 ('features', r'FeatureCache|SIFT|sift|FeaturesFinder'),
 ('matching', r'KdForest|SeededMatcher|CandidatePairs|Matcher|findHomography|estimateAffine'),
 ('cameras', r'RayAdjuster|BundleAdjuster|Estimator|waveCorrect|levenbergMarquardt'),
 ('seams', r'SeamStage::run|SeamFinder|Compensator::feed|GainCompensator|BlocksCompensator|ExposureCompensator'),
 ('compose', r'BandComposer|PieceWarper|MultiBandBlender|buildMaps|applyGains|ExactResize|normalizeUsingWeightMap|composePanorama|remap|createLaplacePyr|pyrDown|pyrUp|Blender'),
]
rules=[(s,re.compile(r)) for s,r in rules]
samples=[]
cur=None
for line in sys.stdin:
    if not line.strip():
        if cur: samples.append(cur); cur=None
        continue
    m=re.match(r'^\s*(\d+)\s+([\d.]+):\s*$',line)
    if m:
        if cur: samples.append(cur)
        cur=[float(m.group(2)), int(m.group(1)), []]
    elif cur is not None:
        cur[2].append(line.strip())
if cur: samples.append(cur)
t0=min(s[0] for s in samples); t1=max(s[0] for s in samples)
# unclassified samples take the stage the main thread is in at that time
main=min(s[1] for s in samples)
def classify(frames):
    stack=' '.join(frames)
    for s,r in rules:
        if r.search(stack): return s
    return None
mainstage={}
for t,tid,frames in samples:
    if tid==main:
        c=classify(frames)
        if c: mainstage[int((t-samples[0][0])/0.05)]=c
keys=sorted(mainstage)
import bisect
def stageat(t):
    b=int((t-samples[0][0])/0.05)
    i=bisect.bisect_right(keys,b)-1
    return mainstage[keys[i]] if i>=0 else 'other'
cpu=collections.Counter(); buckets=collections.defaultdict(set); first={}; last={}
B=0.05
for t,tid,frames in samples:
    st=classify(frames) or stageat(t)
    cpu[st]+=1; buckets[st].add(int((t-t0)/B)); first.setdefault(st,t-t0); last[st]=t-t0
tot=sum(cpu.values())
print("run %.2f s wall, %.2f s cpu, %.2f cores busy"%(t1-t0, tot/freq, tot/freq/(t1-t0)))
print("%-9s %7s %7s %7s %6s %6s"%("stage","cpu s","wall s","busy","from","to"))
for s in ['decode','convert','features','matching','cameras','seams','compose','write','other']:
    if cpu[s]==0: continue
    w=len(buckets[s])*B
    print("%-9s %7.2f %7.2f %7.2f %6.2f %6.2f"%(s,cpu[s]/freq,w,cpu[s]/freq/w,first[s],last[s]))
