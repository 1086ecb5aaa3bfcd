# A cutter with 5-byte binary move frames (family 5): a command byte (U up,
# D down) and x and y as 16-bit sign-magnitude numbers, high byte first, in
# steps of 0.1 mm (so at most 3.27 m each way).
header.description =
header.penUp = U
header.penDown = D
header.scaleDivisor = 0.1
header.decimals = 0
header.copies = 1
header.family5 = 1
header.mediaWidth = 60000
