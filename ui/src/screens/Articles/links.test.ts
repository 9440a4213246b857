import { describe, expect, it } from 'vitest';
import { isAllowedLink } from './links';

describe('isAllowedLink', () => {
  it.each([
    ['https://example.com/a?b=c', true],
    ['HTTP://example.com', true],
    ['mailto:info@example.com', true],
    ['/blog/post', true],
    ['../post#part', true],
    ['post.html', true],
    ['//cdn.example.com/x', true],
    ['#faq', true],
    ['javascript:alert(1)', false],
    ['  JavaScript:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['\u0001javascript:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['vbscript:msgbox', false],
    ['file:///etc/passwd', false],
    ['ftp://example.com', false],
  ])('%j → %s', (address, allowed) => {
    expect(isAllowedLink(address)).toBe(allowed);
  });
});
