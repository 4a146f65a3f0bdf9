#!/usr/bin/env node
// Plays one contestant on the host's phone page in headless Chromium, as a phone would: joins,
// waits for the rush, buzzes with a real touch, expects the win, then photographs the phone page
// and the stream screen. The driving side (tst_webbrowser) reads the lines printed on stdout:
//   READY    joined; the rush can be prepared and started
//   STARTED  the page shows "抢" with the buzz enabled
//   WON      the page shows "恭喜" after the touch
//   PASS     screenshots written; exit 0
//   FAIL <reason>   anything else; exit 1 (also after the overall 90 s)
//
// node phone-test.mjs --url http://127.0.0.1:PORT/ --number 7 --team 手机队 --shots DIR
//                     [--chromium /usr/bin/chromium]

import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import puppeteer from 'puppeteer-core';

const OVERALL_TIMEOUT_MS = 90_000;
const JOIN_TIMEOUT_MS = 15_000;
const START_TIMEOUT_MS = 60_000;
const WIN_TIMEOUT_MS = 10_000;
const SCREEN_TIMEOUT_MS = 15_000;
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const SCREEN = { width: 1280, height: 720, deviceScaleFactor: 1 };
const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

let browser = null;
let shots = null;
let current = null; // the page a failure photographs
let finished = false;
const pageErrors = [];
const foreignRequests = [];

function say(line) {
  return new Promise((resolve) => process.stdout.write(`${line}\n`, resolve));
}

async function closeBrowser() {
  if (!browser) return;
  const child = browser.process();
  await Promise.race([browser.close().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
  if (child && child.exitCode === null) child.kill('SIGKILL');
  browser = null;
}

async function finish(code, line) {
  if (finished) return;
  finished = true;
  clearTimeout(overall);
  if (code !== 0 && current && shots) {
    await Promise.race([
      current.screenshot({ path: path.join(shots, 'failure.png') }).catch(() => {}),
      new Promise((r) => setTimeout(r, 3000)),
    ]);
  }
  await closeBrowser();
  await say(line);
  process.exit(code);
}

function fail(reason) {
  return finish(1, `FAIL ${String(reason).replace(/\s+/g, ' ').trim()}`);
}

const overall = setTimeout(() => fail(`no result within ${OVERALL_TIMEOUT_MS / 1000} s`), OVERALL_TIMEOUT_MS);

function options() {
  const { values } = parseArgs({
    options: {
      url: { type: 'string' },
      number: { type: 'string' },
      team: { type: 'string' },
      shots: { type: 'string' },
      chromium: { type: 'string', default: '/usr/bin/chromium' },
    },
    strict: true,
  });
  for (const name of ['url', 'number', 'team', 'shots']) {
    if (!values[name]) throw new Error(`--${name} is missing`);
  }
  const url = new URL(values.url);
  if (!LOOPBACK.has(url.hostname)) throw new Error(`--url must be on this machine (127.0.0.1), not ${url.hostname}`);
  return { ...values, url };
}

// Only the host's own origin may be reached: the page must fetch nothing from elsewhere.
async function guard(page, origin) {
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const target = request.url();
    if (target.startsWith('data:') || target.startsWith('blob:') || new URL(target).origin === origin) {
      request.continue();
    } else {
      foreignRequests.push(target);
      request.abort();
    }
  });
}

function checkPages() {
  if (pageErrors.length) throw new Error(`script error on the page: ${pageErrors[0]}`);
  if (foreignRequests.length) throw new Error(`the page fetched ${foreignRequests[0]}`);
}

async function phone(opts) {
  const page = await browser.newPage();
  current = page;
  await guard(page, opts.url.origin);
  await page.setViewport(PHONE);
  await page.goto(opts.url.href, { waitUntil: 'load', timeout: JOIN_TIMEOUT_MS });
  await page.waitForSelector('#login:not([hidden])', { timeout: JOIN_TIMEOUT_MS });

  await page.$eval('#number', (input) => { input.value = ''; });
  await page.type('#number', opts.number);
  await page.$eval('#team', (input) => { input.value = ''; });
  await page.type('#team', opts.team);
  await page.tap('#join');

  // Joined, or refused with a reason worth printing.
  await page.waitForFunction(
    () => document.body.dataset.state === 'connected' || document.getElementById('loginError').textContent !== '',
    { timeout: JOIN_TIMEOUT_MS, polling: 50 },
  ).catch(() => { throw new Error('not joined within 15 s'); });
  const joinError = await page.$eval('#loginError', (e) => e.textContent);
  if (joinError) throw new Error(`join refused: ${joinError}`);
  checkPages();
  await say('READY');

  await page.waitForFunction(
    () => document.getElementById('caption').textContent === '抢'
      && document.getElementById('buzz').dataset.enabled === 'true',
    { timeout: START_TIMEOUT_MS, polling: 20 },
  ).catch(() => { throw new Error('the rush did not start within 60 s'); });
  await say('STARTED');

  // A real touch through the DevTools protocol at the middle of the buzz area.
  const box = await (await page.$('#buzz')).boundingBox();
  if (!box || box.width < 100 || box.height < 100) throw new Error(`buzz area too small: ${JSON.stringify(box)}`);
  await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
  await page.touchscreen.touchEnd();
  await page.waitForFunction(
    () => document.getElementById('caption').textContent === '恭喜',
    { timeout: WIN_TIMEOUT_MS, polling: 20 },
  ).catch(async () => {
    const shown = await page.$eval('#caption', (e) => e.textContent).catch(() => '?');
    throw new Error(`no win within 10 s after the touch (caption "${shown}")`);
  });
  await say('WON');

  await new Promise((resolve) => setTimeout(resolve, 300)); // the colour change's transition
  await page.screenshot({ path: path.join(shots, 'phone.png') });
  checkPages();
}

async function screen(opts, query, file, omitBackground) {
  const page = await browser.newPage();
  current = page;
  await guard(page, opts.url.origin);
  await page.setViewport(SCREEN);
  const target = new URL(`screen${query}`, opts.url);
  await page.goto(target.href, { waitUntil: 'load', timeout: SCREEN_TIMEOUT_MS });
  await page.waitForFunction(
    () => document.querySelectorAll('#lights .light').length > 0,
    { timeout: SCREEN_TIMEOUT_MS, polling: 50 },
  ).catch(() => { throw new Error(`no lights on ${target.pathname}${target.search} within 15 s`); });

  // What a stream would show wrong: a title running off the side, lights off the frame.
  const layout = await page.evaluate(() => {
    const title = document.getElementById('titleText');
    const box = document.getElementById('title');
    const outside = [...document.querySelectorAll('#lights .light')].filter((light) => {
      const r = light.getBoundingClientRect();
      return r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
    }).length;
    return {
      titleOver: title.scrollWidth > box.clientWidth + 1,
      outside,
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
  if (layout.titleOver) throw new Error(`${target.pathname}${target.search}: the title runs wider than the screen`);
  if (layout.outside) throw new Error(`${target.pathname}${target.search}: ${layout.outside} lights outside the frame`);
  if (omitBackground && layout.background !== 'rgba(0, 0, 0, 0)') {
    throw new Error(`${target.pathname}${target.search}: background ${layout.background}, not transparent`);
  }
  await page.screenshot({ path: path.join(shots, file), omitBackground });
  checkPages();
  await page.close();
}

async function main() {
  let opts;
  try {
    opts = options();
  } catch (error) {
    await fail(`${error.message}; usage: node phone-test.mjs --url http://127.0.0.1:PORT/ --number N --team NAME --shots DIR [--chromium PATH]`);
    return;
  }
  shots = path.resolve(opts.shots);
  fs.mkdirSync(shots, { recursive: true });
  browser = await puppeteer.launch({
    executablePath: opts.chromium,
    headless: true, // adds --headless=new
    args: ['--no-sandbox', '--disable-gpu'],
    timeout: 30_000,
  });
  await phone(opts);
  await screen(opts, '', 'screen.png', false);
  await screen(opts, '?transparent=1', 'screen-transparent.png', true);
  await finish(0, 'PASS');
}

process.on('unhandledRejection', (error) => fail(error && error.message ? error.message : error));
main().catch((error) => fail(error && error.message ? error.message : error));
