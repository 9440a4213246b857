import { describe, expect, it } from 'vitest';
import { parseCategoryFile, separatorOf } from './csv';

describe('separatorOf', () => {
  it.each([
    ['site;name,desc\na;b,c', ';'],
    ['site,name,desc', ','],
    ['site;name;desc\na,b\tc', '\t'],
    ['plain', ','],
    ['site,name\nBlog,"a;b\tc"', ','],
  ])('%j splits at %j', (text, sep) => {
    expect(separatorOf(text)).toBe(sep);
  });
});

describe('parseCategoryFile', () => {
  it.each([
    ['a header only gives no rows', 'site,name,description\n', []],
    ['an empty file gives no rows', '', []],
    [
      'semicolons keep commas inside descriptions',
      'site;name;description\r\nBlog;Tools;Hammers, saws, drills\n',
      [{ site_name: 'Blog', name: 'Tools', description: 'Hammers, saws, drills' }],
    ],
    [
      'a tab in one line makes every line tab-separated',
      'site\tname\tdescription\nBlog;x\tGarden\n',
      [{ site_name: 'Blog;x', name: 'Garden', description: '' }],
    ],
    [
      'quoted fields keep separators and read doubled quotes as one',
      'site,name,description\n "Blog" ,"say ""hi""","a, b"\n',
      [{ site_name: 'Blog', name: 'say "hi"', description: 'a, b' }],
    ],
    [
      'a line break inside quotes stays in the field',
      'site,name,description\r\nBlog,Tools,"Hammers,\r\nsaws"\r\nBlog,Garden,""\r\n',
      [
        { site_name: 'Blog', name: 'Tools', description: 'Hammers,\r\nsaws' },
        { site_name: 'Blog', name: 'Garden', description: '' },
      ],
    ],
    [
      'a semicolon inside quotes does not make semicolons the separator',
      'site,name,description\nBlog,Tools,"Hammers; saws, drills"\n',
      [{ site_name: 'Blog', name: 'Tools', description: 'Hammers; saws, drills' }],
    ],
    [
      'a quote inside an unquoted field is text',
      'site;name;description\nBlog;5" nails;x\n',
      [{ site_name: 'Blog', name: '5" nails', description: 'x' }],
    ],
    [
      'empty lines are dropped and extra fields ignored',
      'h\n\nBlog,Cat,Desc,extra\n\n',
      [{ site_name: 'Blog', name: 'Cat', description: 'Desc' }],
    ],
  ])('%s', (_name, text, rows) => {
    expect(parseCategoryFile(text)).toEqual(rows);
  });
});
