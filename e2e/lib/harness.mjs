// One Plumeo per test: a private home under a temporary folder, a real
// `plumeo serve` on a free port with a fixed token, and Debian's headless
// Chromium on a fresh profile. Nothing touches the real home.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { chromium } from "playwright-core";

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(HERE, "../..");
export const OUT = join(REPO, "e2e/out");
const PLUMEO = process.env.PLUMEO_BIN ?? join(REPO, "build/plumeo");
const CHROMIUM = process.env.CHROMIUM_BIN ?? "/usr/bin/chromium";
const TOKEN = "e2e-token-0123456789abcdefghijklmn";
const BANNER = /^Plumeo serving at (http:\/\/127\.0\.0\.1:\d+\/#token=(\S+))$/;

/** Long enough for a loaded CI machine; every wait is on visible state, never a fixed sleep. */
export const WAIT_MS = 20_000;

const CHROMIUM_ARGS = [
  "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

/**
 * One test with its own Plumeo (see startApp for the options). A failure
 * leaves a screenshot in out/ and carries the server's log; Plumeo and the
 * browser are stopped whatever happens.
 */
export function scenario(name, options, body) {
  test(name, async () => {
    const app = await startApp(options);
    try {
      await body(app);
    } catch (err) {
      const shot = join(OUT, `failed-${name.replace(/[^a-z0-9]+/gi, "-").slice(0, 60)}.png`);
      mkdirSync(OUT, { recursive: true });
      await app.page.screenshot({ path: shot }).catch(() => {});
      if (err instanceof Error) err.message += `\n(screenshot: ${shot})\n--- plumeo's log ---\n${app.log.join("")}`;
      throw err;
    } finally {
      await app.stop();
    }
  });
}

/**
 * Starts Plumeo and a browser page on it.
 * files: paths relative to the private home, with their text.
 * lang: the browser's language ("en-US" or "zh-CN"); the page's first language follows it.
 * path: folders put ahead of PATH for Plumeo (fakes of the programs it runs).
 * open: a file for `plumeo serve FILE`, as a writer types it in the private home (relative to it).
 * args: instead of `serve`, the whole command line after `plumeo` (run in the
 *   private home, without a display, so it falls back to browser mode).
 */
export async function startApp({ files = {}, lang = "en-US", path = [], open, args } = {}) {
  const root = mkdtempSync(join(tmpdir(), "plumeo-e2e-"));
  const home = join(root, "home");
  for (const d of ["config", "data", "home", "chromium", "browser-home"]) mkdirSync(join(root, d));
  for (const [rel, text] of Object.entries(files)) writeDoc(join(home, rel), text);

  let app = spawnServe(root, home, path, open, args);
  const stopServe = () => stopProcess(app.child);
  let context;
  try {
    const url = await app.url;
    context = await launchBrowser(join(root, "chromium"), lang);
    const others = [];
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url);
    const port = new URL(url).port;
    const log = app.log;
    return {
      root, home, page, errors, log, url, context,
      path: (rel) => join(home, rel),
      read: (rel) => readFileSync(join(home, rel), "utf8"),
      write: (rel, text) => writeDoc(join(home, rel), text),
      /** Calls a back-end command the way the page does. */
      ipc: (command, args = {}) => ipc(port, command, args),
      /** Stops this Plumeo: SIGTERM passes through the exit handshake, SIGKILL is a crash. */
      async stopServer(signal = "SIGTERM") {
        if (signal === "SIGTERM") return stopServe();
        const exited = new Promise((done) => app.child.once("exit", done));
        app.child.kill(signal);
        await exited;
      },
      /**
       * A new Plumeo on the same home, as a writer restarting it would get: on
       * the same port unless `at` names another. Answers its address.
       */
      async startServer(at = port) {
        app = spawnServe(root, home, path, open, args, at);
        app.child.stdout.on("data", (d) => log.push(String(d)));
        app.child.stderr.on("data", (d) => log.push(String(d)));
        return app.url;
      },
      /** `address` in another browser with a profile of its own (nothing in its local storage). */
      async freshPage(address) {
        const other = await launchBrowser(join(root, `chromium-${others.length + 1}`), lang);
        others.push(other);
        const fresh = other.pages()[0] ?? (await other.newPage());
        await fresh.goto(address);
        return fresh;
      },
      /** SIGTERM while the page is still there to answer the exit handshake (it saves first), then the browser. */
      async stop() {
        await stopServe();
        for (const other of others) await other.close().catch(() => {});
        await context.close().catch(() => {});
        rmSync(root, { recursive: true, force: true });
      },
    };
  } catch (err) {
    await context?.close().catch(() => {});
    await stopServe();
    const log = app.log.join("");
    rmSync(root, { recursive: true, force: true });
    throw new Error(`could not start Plumeo: ${err}\n--- its log ---\n${log}`);
  }
}

async function launchBrowser(profile, lang) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    locale: lang,
    // The browser keeps its own caches and key stores under HOME: a private one, not the real home.
    env: browserEnv(join(dirname(profile), "browser-home")),
    viewport: { width: 1280, height: 800 },
  });
  context.setDefaultTimeout(WAIT_MS);
  return context;
}

function browserEnv(home) {
  return {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_DATA_HOME: join(home, ".local/share"),
    LANG: "C.UTF-8",
  };
}

function writeDoc(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
}

function spawnServe(root, home, path, open, args, port = 0) {
  const argv = args ?? ["serve", "--port", String(port), ...(open === undefined ? [] : [open])];
  const child = spawn(PLUMEO, argv, {
    cwd: open === undefined && args === undefined ? undefined : home,
    env: {
      PATH: [...path, process.env.PATH ?? "/usr/bin:/bin"].join(":"),
      HOME: home,
      XDG_CONFIG_HOME: join(root, "config"),
      XDG_DATA_HOME: join(root, "data"),
      PLUMEO_TOKEN: TOKEN,
      PLUMEO_UI_DIR: join(REPO, "ui/dist"),
      LANG: "C.UTF-8",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const log = [];
  child.stderr.on("data", (d) => log.push(String(d)));
  const url = new Promise((resolveUrl, reject) => {
    let buffered = "";
    const onData = (d) => {
      buffered += String(d);
      const nl = buffered.indexOf("\n");
      if (nl < 0) return;
      child.stdout.off("data", onData);
      const m = BANNER.exec(buffered.slice(0, nl).trim());
      if (m && m[2] === TOKEN) resolveUrl(m[1]);
      else reject(new Error(`unexpected first line: ${buffered.slice(0, nl)}`));
    };
    child.stdout.on("data", onData);
    child.once("exit", (code, signal) => reject(new Error(`plumeo serve exited (${code ?? signal}) before serving`)));
    child.once("error", reject);
    // Unreferenced: a pending timer would keep the test file's process alive after its tests.
    setTimeout(() => reject(new Error("plumeo serve printed no address")), WAIT_MS).unref();
  });
  // Later output is not read, but the pipe must keep draining.
  child.stdout.on("data", (d) => log.push(String(d)));
  return { child, url, log };
}

/** SIGTERM, then wait; a process that ignores it is killed so no test leaves one behind. */
function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const kill = setTimeout(() => child.kill("SIGKILL"), WAIT_MS);
    child.once("exit", () => {
      clearTimeout(kill);
      done();
    });
    child.kill("SIGTERM");
  });
}

async function ipc(port, command, args) {
  const res = await fetch(`http://127.0.0.1:${port}/ipc/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${TOKEN}`, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  if (res.status !== 200) throw new Error(`${command}: HTTP ${res.status}`);
  const answer = await res.json();
  if ("err" in answer) throw new Error(`${command}: ${answer.err}`);
  return answer.ok;
}
