// Tests of the npm package as a user gets it: `npm pack` of web/ (after
// scripts/build-wasm.sh), the tarball's contents and package.json, then a
// fresh folder (build-wasm/package-use/, from test/package-use/ with its
// lockfile) that installs the tarball and uses it as the package's README
// says: a page bundled by esbuild with the engine files copied beside it, the
// README's full example as a plain page with the dist/ folder copied, both
// served with and without the isolation headers in headless Chromium; under
// Node.js the engine script on standard input, the README's Node.js example
// through import, and require(); the TypeScript declarations with tsc.
// Each check prints PASS or FAIL; the last line counts them.
//
//     node test/package.mjs
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { Chess } from 'chessops/chess';
import { parseUci } from 'chessops/util';
import { start_server } from '../serve.js';
import { check, expect, summary } from './checks.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const WEB = resolve(HERE, '..');
const WORK = resolve(WEB, '../build-wasm/package-use');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Runs a program in a folder; its standard output, or throws with its
// standard error.
function run(program, args, cwd, input) {
  const result = spawnSync(program, args, { cwd, input, encoding: 'utf8', timeout: 300000 });
  if (result.status !== 0)
    throw new Error(`${program} ${args.join(' ')} exited ${result.status}: ${(result.stderr || '') + (result.stdout || '')}`.slice(0, 2000));
  return result.stdout;
}

// The code block of the given language after a heading of the README.
function readme_block(readme, heading, language) {
  const at = readme.indexOf(`\n${heading}\n`);
  expect(at >= 0, `no "${heading}" in the README`);
  const open = readme.indexOf('```' + language + '\n', at);
  const close = readme.indexOf('\n```\n', open);
  return readme.slice(open + language.length + 4, close + 1);
}

// Whether a bestmove's move is legal after 1. e4 e5 (the pages' game).
function legal_after_e4_e5(text) {
  const position = Chess.default();
  for (const move of ['e2e4', 'e7e5']) position.play(parseUci(move));
  const move = parseUci(text);
  return Boolean(move && position.isLegal(move));
}

async function main() {
  let tarball;
  await check('npm pack: README, LICENSE, both builds, the entries and declarations; GPL-3.0-or-later; exports', async () => {
    const destination = resolve(WEB, '../build-wasm/pack');
    rmSync(destination, { recursive: true, force: true });
    mkdirSync(destination, { recursive: true });
    const packed = JSON.parse(run('npm', ['pack', '--ignore-scripts', '--json', '--pack-destination', destination], WEB));
    tarball = join(destination, packed[0].filename);
    const files = packed[0].files.map((f) => f.path).sort();
    for (const file of ['README.md', 'LICENSE', 'package.json', 'dist/velmor.js', 'dist/velmor.wasm', 'dist/velmor.worker.js',
      'dist/velmor-single.js', 'dist/velmor-single.wasm', 'dist/index.mjs', 'dist/index.d.ts', 'dist/protocol.d.ts',
      'dist/node.cjs', 'dist/node.mjs', 'dist/node.d.ts', 'dist/package.json'])
      expect(files.includes(file), `${file} missing from the tarball (${files.join(', ')})`);
    const manifest = JSON.parse(execFileSync('tar', ['-xzOf', tarball, 'package/package.json'], { encoding: 'utf8' }));
    expect(manifest.license === 'GPL-3.0-or-later', `license ${manifest.license}`);
    expect(manifest.exports['.'].node && manifest.exports['.'].types && manifest.exports['.'].default, 'exports');
    const licence = execFileSync('tar', ['-xzOf', tarball, 'package/LICENSE'], { encoding: 'utf8' });
    expect(licence === readFileSync(resolve(WEB, '../LICENSE'), 'utf8'), 'LICENSE is not the repository\'s');
    return `${packed[0].filename}, ${files.length} files, ${(packed[0].size / 1024).toFixed(0)} KB`;
  });
  if (!tarball) return;

  await check('a fresh folder: npm ci (esbuild, typescript), the tarball installed, the README\'s steps', async () => {
    rmSync(WORK, { recursive: true, force: true });
    cpSync(resolve(HERE, 'package-use'), WORK, { recursive: true });
    run('npm', ['ci', '--no-audit', '--no-fund', '--ignore-scripts'], WORK);
    run('npm', ['install', '--no-save', '--no-audit', '--no-fund', '--ignore-scripts', tarball], WORK);
    const readme = readFileSync(join(WORK, 'node_modules/velmor/README.md'), 'utf8');
    // With a bundler: the engine files copied to public/engine/, the page's
    // script bundled.
    mkdirSync(join(WORK, 'public/engine'), { recursive: true });
    run('bash', ['-c', 'cp node_modules/velmor/dist/velmor* public/engine/'], WORK);
    run('npx', ['esbuild', 'app.js', '--bundle', '--format=esm', '--outfile=public/app.js'], WORK);
    cpSync(join(WORK, 'bundled.html'), join(WORK, 'public/bundled.html'));
    // With a plain script tag: dist/ copied to public/velmor/, the full example as the page.
    cpSync(join(WORK, 'node_modules/velmor/dist'), join(WORK, 'public/velmor'), { recursive: true });
    writeFileSync(join(WORK, 'public/plain.html'), readme_block(readme, '## A full example', 'html'));
    // Under Node.js: the README's example.
    writeFileSync(join(WORK, 'node-readme.mjs'), readme_block(readme, '## Node.js', 'js'));
    const bundle = readFileSync(join(WORK, 'public/app.js'), 'utf8');
    return `bundle ${bundle.length} bytes`;
  });

  await check('TypeScript: the browser and Node.js declarations check with tsc --strict', async () => {
    run('npx', ['tsc', '-p', 'tsconfig.browser.json'], WORK);
    run('npx', ['tsc', '-p', 'tsconfig.node.json'], WORK);
  });

  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
  try {
    for (const isolated of [true, false]) {
      const server = await start_server(0, isolated, join(WORK, 'public'));
      const base = `http://127.0.0.1:${server.address().port}/`;
      const build = isolated ? 'threaded' : 'single-threaded';
      for (const [name, file] of [['the bundled page (esbuild)', 'bundled.html'], ['the README\'s full example as a plain page', 'plain.html']]) {
        await check(`${name} ${isolated ? 'with' : 'without'} the isolation headers: the ${build} build plays a legal move`, async () => {
          const page = await browser.newPage();
          const errors = [];
          page.on('pageerror', (error) => errors.push(error.message));
          await page.goto(base + file);
          await page.waitForFunction(() => /^[a-h][1-8][a-h][1-8]/.test(document.querySelector('#best').textContent),
            { timeout: 20000, polling: 50 });
          const shown = await page.evaluate(() => ({
            build: document.querySelector('#build').textContent,
            best: document.querySelector('#best').textContent,
          }));
          await page.close();
          expect(shown.build === build, `build "${shown.build}"`);
          expect(legal_after_e4_e5(shown.best), `move ${shown.best}`);
          expect(errors.length === 0, `page errors: ${errors.join('; ')}`);
          return `${shown.build}, ${shown.best}`;
        });
      }
      server.close();
    }
  } finally {
    await browser.close();
  }

  await check('Node.js: node node_modules/velmor/dist/velmor.js speaks UCI on standard input and output and ends with it', async () => {
    const out = run('node', ['node_modules/velmor/dist/velmor.js'], WORK,
      'uci\nisready\nsetoption name Threads value 2\nposition startpos moves e2e4 e7e5\ngo depth 10\n');
    const lines = out.split('\n');
    expect(lines.includes('uciok') && lines.includes('readyok'), 'no uciok or readyok');
    const best = lines.find((l) => l.startsWith('bestmove '));
    expect(best && legal_after_e4_e5(best.split(' ')[1]), `answer ${best}`);
    return best;
  });
  await check('Node.js: the README\'s example (import, worker_threads) and require() run the engine and exit after quit', async () => {
    const imported = run('node', ['node-readme.mjs'], WORK);
    expect(/^bestmove [a-h][1-8][a-h][1-8]/m.test(imported), `import: ${imported.slice(-200)}`);
    const required = run('node', ['node-use.cjs'], WORK);
    expect(/^uciok$/m.test(required) && /^bestmove [a-h][1-8][a-h][1-8]/m.test(required), `require: ${required}`);
    return `${/^bestmove .*$/m.exec(imported)[0]}; ${/^bestmove .*$/m.exec(required)[0]}`;
  });
}

main().then(() => {
  const { line, ok } = summary('Package tests');
  console.log(line);
  process.exit(ok ? 0 : 1);
}, (error) => {
  console.log(`FAIL package tests could not run: ${error.stack || error}`);
  process.exit(1);
});
