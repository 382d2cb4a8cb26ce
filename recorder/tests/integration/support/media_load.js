// Opens each page given on the command line in headless Chromium (playwright-core) and prints,
// as one JSON object by page, what the page's `window.outcome` promise resolved to.
'use strict';

const { chromium } = require('playwright-core');

const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: FLAGS });
  try {
    const results = {};
    for (const url of process.argv.slice(2)) {
      const page = await browser.newPage();
      await page.goto(url);
      results[url] = await page.evaluate(() => window.outcome);
      await page.close();
    }
    console.log(JSON.stringify(results));
  } finally {
    await browser.close();
  }
})().catch((error) => { console.error(error); process.exit(1); });
