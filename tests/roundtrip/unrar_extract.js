// Extracts an archive with node-unrar-js into a folder, as a third decoder
// beside rarcheck and unar. Usage: node unrar_extract.js MODULE_DIR ARCHIVE DIR
// MODULE_DIR is the npm prefix under which node-unrar-js is installed.
'use strict';
const fs = require('fs');
const path = require('path');

async function main() {
  const [moduleDir, archive, outDir] = process.argv.slice(2);
  const unrar = require(path.join(moduleDir, 'node_modules', 'node-unrar-js'));
  const data = Uint8Array.from(fs.readFileSync(archive)).buffer;
  const extractor = await unrar.createExtractorFromData({ data });
  const { files } = extractor.extract();
  let count = 0;
  for (const file of files) {
    const name = file.fileHeader.name.replace(/\\/g, '/');
    const target = path.join(outDir, name);
    if (file.fileHeader.flags.directory) {
      fs.mkdirSync(target, { recursive: true });
      continue;
    }
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, file.extraction || new Uint8Array(0));
    count++;
  }
  console.log(`node-unrar-js: ${count} files from ${archive}`);
}

main().catch((err) => {
  console.error(`node-unrar-js failed: ${err && err.message ? err.message : err}`);
  process.exit(1);
});
