// Extracts every member of a RAR archive in memory with node-unrar-js and
// throws the bytes away; prints the member count and the unpacked total.
// usage: node bench/unrar_js_extract.js MODULE_DIR ARCHIVE [EXPECTED_BYTES]
// Exits non-zero when the extraction fails or the total differs from
// EXPECTED_BYTES.
'use strict';
const fs = require('fs');
const path = require('path');

async function main() {
  const [moduleDir, archive, expected] = process.argv.slice(2);
  const unrar = require(path.resolve(moduleDir, 'node-unrar-js'));
  const buf = fs.readFileSync(archive);
  const data = buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
  const extractor = await unrar.createExtractorFromData({ data });
  const extracted = extractor.extract();
  let files = 0;
  let bytes = 0;
  for (const file of extracted.files) {
    if (file.fileHeader.flags.directory) continue;
    files += 1;
    bytes += file.extraction ? file.extraction.length : 0;
  }
  console.log(`files=${files} bytes=${bytes}`);
  if (expected !== undefined && bytes !== Number(expected)) {
    console.error(`unpacked ${bytes} bytes, expected ${expected}`);
    process.exit(1);
  }
}

main().catch((err) => {
  console.error(err && err.message ? err.message : err);
  process.exit(1);
});
