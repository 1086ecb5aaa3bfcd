# A cutter that takes scrambled binary move frames (family 2): the device start
# sends its 11-byte wake-up sequence, every move is one frame with the pen
# character, and the job ends with the bytes A0 0D. Steps of 0.1 mm.
header.description =
header.penUp = U
header.penDown = D
header.scaleDivisor = 0.1
header.decimals = 0
header.copies = 1
header.family2 = 1
header.mediaWidth = 60000
